/*
 * Parses a .mo file held in memory into offsets and lengths, then finds translations by binary
 * search. Reading checks the header, each string descriptor and the character set before it sorts,
 * and fills the catalogue last, so a failure leaves it empty. Entries hold offsets rather than
 * pointers, so they stay right when the bytes are moved. Lookups depend on the sorting and on the
 * NUL found after each string while reading.
 */
#include "names/mo_catalogue.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/buffer_size.h"

namespace varnol {

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr size_t kHeaderSize = 20;  // magic, revision, count, originals table, translations table

uint32_t readLittle(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // The top byte is widened first: as a plain int, a byte of 0x80 or more shifted by 24 would
    // overflow.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t swapped(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

class Reader {
public:
    Reader(const std::string& bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    bool word(size_t at, uint32_t& value) const {
        // Subtracting after the first test cannot wrap, while at + 4 could for an offset near
        // SIZE_MAX.
        if (at > bytes_.size() || bytes_.size() - at < 4) return false;
        value = readLittle(bytes_, at);
        if (bigEndian_) value = swapped(value);
        return true;
    }

    // String descriptor i of the table at tableOffset: its text up to the
    // first NUL. The format puts a NUL after every string's length.
    bool string(uint32_t tableOffset, uint32_t i, uint32_t& offset, uint32_t& length) const {
        const uint64_t at = static_cast<uint64_t>(tableOffset) + static_cast<uint64_t>(i) * 8;
        uint32_t full = 0;
        // The first read shows that four bytes from at lie in the file, so at + 4 cannot wrap in
        // the second.
        if (at > SIZE_MAX || !word(static_cast<size_t>(at), full) || !word(static_cast<size_t>(at) + 4, offset)) {
            return false;
        }
        // The terminator itself must lie inside: in a 100-byte file, offset 90 with length 9 has
        // its NUL at 99 and passes, but length 10 fails.
        if (static_cast<uint64_t>(offset) + full >= bytes_.size() || bytes_[offset + full] != '\0') return false;
        const void* nul = std::memchr(bytes_.data() + offset, '\0', full);
        // A plural original "file", NUL, "files" has a full length of 10 and is cut to 4. Cut or
        // not, a NUL follows the text.
        length = nul == nullptr ? full : static_cast<uint32_t>(static_cast<const char*>(nul) - (bytes_.data() + offset));
        return true;
    }

private:
    const std::string& bytes_;
    bool bigEndian_;
};

std::string_view keyOf(const std::string& bytes, const MoEntry& entry) {
    return std::string_view(bytes.data() + entry.keyOffset, entry.keyLength);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The header's character set, from its "Content-Type: ...; charset=NAME" line.
std::string headerCharset(std::string_view header) {
    const size_t at = header.find("charset=");
    if (at == std::string_view::npos) return std::string();
    std::string name;
    for (size_t i = at + 8; i < header.size() && header[i] != '\n' && header[i] != ' ' && header[i] != ';'; ++i) {
        name.push_back(lowerAscii(header[i]));
    }
    return name;
}

}  // namespace

bool readMoCatalogue(std::string bytes, MoCatalogue& catalogue) {
    // Clearing first also ends the life of pointers that findTranslation gave out from this
    // catalogue before.
    catalogue = MoCatalogue{};
    if (bytes.size() < kHeaderSize) return false;
    const uint32_t magic = readLittle(bytes, 0);
    if (magic != kMagic && magic != swapped(kMagic)) return false;
    // The reader refers to bytes rather than copying it, so bytes may be moved away only after the
    // last read.
    const Reader reader(bytes, magic != kMagic);
    uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    // The results need no test: the size check covers all 20 header bytes, and the last word ends
    // at 16 + 4.
    reader.word(4, revision);
    reader.word(8, count);
    reader.word(12, originals);
    reader.word(16, translations);
    if ((revision >> 16) > 1) return false;  // a major revision this reader does not know
    // Both tables must lie inside the file.
    const uint64_t tableBytes = static_cast<uint64_t>(count) * 8;
    // The sums are 64-bit and cannot wrap. This also holds count to an eighth of the file size,
    // which bounds the memory reserved below.
    if (originals + tableBytes > bytes.size() || translations + tableBytes > bytes.size()) return false;

    size_t entryCount = 0;
    if (!itemCount(count, sizeof(MoEntry), 0, entryCount)) return false;
    std::vector<MoEntry> entries;
    entries.reserve(entryCount);
    for (uint32_t i = 0; i < count; ++i) {
        MoEntry entry{};
        if (!reader.string(originals, i, entry.keyOffset, entry.keyLength) ||
            !reader.string(translations, i, entry.textOffset, entry.textLength)) {
            return false;
        }
        entries.push_back(entry);
    }
    for (const MoEntry& entry : entries) {
        if (entry.keyLength != 0) continue;
        const std::string charset = headerCharset(std::string_view(bytes.data() + entry.textOffset, entry.textLength));
        // A catalogue without a header entry, or whose header names no charset, is accepted.
        if (!charset.empty() && charset != "utf-8" && charset != "utf8") return false;
    }
    // The binary search needs this order, whatever the file's own. Being stable, the sort lets the
    // first of several equal keys in the file win.
    std::stable_sort(entries.begin(), entries.end(), [&bytes](const MoEntry& a, const MoEntry& b) {
        return keyOf(bytes, a) < keyOf(bytes, b);
    });
    catalogue.bytes = std::move(bytes);
    catalogue.entries = std::move(entries);
    return true;
}

const char* findTranslation(const MoCatalogue& catalogue, const std::string& key) {
    if (key.empty()) return nullptr;
    const std::string_view wanted(key);
    const auto found = std::lower_bound(
        catalogue.entries.begin(), catalogue.entries.end(), wanted,
        [&catalogue](const MoEntry& entry, std::string_view k) { return keyOf(catalogue.bytes, entry) < k; });
    // lower_bound may stop at a larger key, so equality is tested too. A key with a NUL inside
    // never matches, since stored keys end at their first NUL.
    if (found == catalogue.entries.end() || keyOf(catalogue.bytes, *found) != wanted) return nullptr;
    // gettext shows an empty translation as the untranslated key.
    if (found->textLength == 0) return nullptr;
    return catalogue.bytes.data() + found->textOffset;
}

}  // namespace varnol
