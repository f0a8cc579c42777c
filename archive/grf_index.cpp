/*
 * Translates archive index bytes into ArchiveEntry records and back. Three walkers, one for each
 * index layout, go through the records front to back and pass their entries to the caller's sink.
 * At a damaged record they return its number, and entries the sink already received are not taken
 * back. The append functions write the version 1 and 2 layouts, so a layout change has to be made
 * on both sides. encodeEntryData and entryCipherCycle must likewise agree on the cipher mode of
 * version 1 data, which is derived from the name and the compressed length.
 */
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "codecs/cipher.h"
#include "archive/grf_format.h"
#include "common/bytes.h"

bool hasArchiveMagic(const uint8_t* bytes, size_t length) {
    return length >= kMagicLength && std::memcmp(bytes, kArchiveMagic, kMagicLength) == 0;
}

GrfHeader parseGrfHeader(const uint8_t bytes[kHeaderSize]) {
    GrfHeader header;
    header.indexOffset = readLe32(bytes + 30);
    header.countBias = readLe32(bytes + 34);
    header.countField = readLe32(bytes + 38);
    header.version = readLe32(bytes + 42);
    return header;
}

// Fills all 46 bytes (15 of magic, 15 reserved, four fields of 4), so the buffer needs no clearing
// beforehand.
void formatGrfHeader(uint8_t bytes[kHeaderSize], const GrfHeader& header) {
    std::memcpy(bytes, kArchiveMagic, kMagicLength);
    for (uint8_t i = 0; i < 15; ++i) bytes[15 + i] = i;
    writeLe32(bytes + 30, header.indexOffset);
    writeLe32(bytes + 34, header.countBias);
    writeLe32(bytes + 38, header.countField);
    writeLe32(bytes + 42, header.version);
}

namespace {

// Copies a terminated name into a fresh entry. Returns the problem, if any.
IndexStatus takeName(ArchiveEntry& entry, const char* name, size_t available, size_t& nameLength,
                     std::string& problemName) {
    // The search stops at the bytes available, so a name without its zero is reported as damaged
    // instead of being read past its end.
    const void* end = std::memchr(name, '\0', available);
    if (end == nullptr) return IndexStatus::damaged;
    nameLength = static_cast<const char*>(end) - name;
    if (nameLength > kMaxEntryNameLength) {
        problemName.assign(name, nameLength);
        return IndexStatus::nameTooLong;
    }
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, name, nameLength);
    return IndexStatus::ok;
}

// record is the zero-based number of the record where the walk stopped, which is also how many
// came before it.
IndexProblem stopAt(IndexStatus status, size_t record, std::string name = std::string()) {
    IndexProblem problem;
    problem.status = status;
    problem.recordNumber = record;
    problem.name = std::move(name);
    return problem;
}

}  // namespace

IndexProblem walkVersion1Index(const uint8_t* index, size_t length, uint8_t archiveIndex,
                               const EntrySink& sink) {
    constexpr size_t kTail = 21;  // zero word, three lengths, flags, offset
    std::vector<uint8_t> nameBlock;
    size_t position = 0;
    size_t record = 0;
    while (position < length) {
        if (length - position < 4) return stopAt(IndexStatus::damaged, record);
        const uint32_t fieldL = readLe32(index + position);
        // fieldL counts itself (4 bytes), the mark (2) and the coded name, hence the minimum of 6.
        // The order of the tests matters: the last subtraction cannot wrap once fieldL is known to
        // fit. With 8 coded bytes fieldL is 14 and the whole record takes 14 + 21 = 35.
        if (fieldL < 6 || fieldL > length - position || length - position - fieldL < kTail) {
            return stopAt(IndexStatus::damaged, record);
        }
        const size_t codedLength = fieldL - 6;
        // Decoding overwrites its input, so it works on a copy and the caller's index stays
        // unchanged.
        nameBlock.assign(index + position + 6, index + position + fieldL);
        decodeEntryName(nameBlock.data(), codedLength);

        ArchiveEntry entry;
        size_t nameLength = 0;
        std::string tooLong;
        const IndexStatus status = takeName(entry, reinterpret_cast<const char*>(nameBlock.data()),
                                            codedLength, nameLength, tooLong);
        if (status != IndexStatus::ok) return stopAt(status, record, tooLong);

        const uint8_t* tail = index + position + fieldL;
        const uint32_t lengthSum = readLe32(tail + 4);
        const uint32_t alignedField = readLe32(tail + 8);
        entry.realLength = readLe32(tail + 12);
        // The record holds the sum of both lengths and the bias: 100 compressed and 250 real bytes
        // are stored as 1065, and 1065 - 250 - 715 gives 100 again. Unsigned arithmetic also
        // undoes a sum that wrapped when it was written.
        entry.compressedLength = lengthSum - entry.realLength - kVersion1LengthBias;
        entry.alignedLength = alignedField - kVersion1AlignedBias;
        const uint8_t storedFlags = tail[16];
        entry.flags = storedFlags == 0 ? kDirectoryFlags : storedFlags;
        // Stored offsets count from the end of the header, so a stored 0 becomes file position 46.
        entry.offset = readLe32(tail + 17) + static_cast<uint32_t>(kHeaderSize);
        entry.archiveIndex = archiveIndex;
        sink(entry);

        position += fieldL + kTail;
        ++record;
    }
    return IndexProblem();
}

// Appends to starts and uses its size as the record number, so the numbers begin at 0 when it is
// passed in empty. After a problem it still holds the starts of the good records before it.
IndexProblem findVersion2Records(const uint8_t* index, size_t length, std::vector<uint32_t>& starts) {
    constexpr size_t kTail = 17;
    size_t position = 0;
    while (position < length) {
        const char* name = reinterpret_cast<const char*>(index + position);
        const void* end = std::memchr(name, '\0', length - position);
        if (end == nullptr) return stopAt(IndexStatus::damaged, starts.size());
        const size_t nameLength = static_cast<const char*>(end) - name;
        if (nameLength > kMaxEntryNameLength) {
            return stopAt(IndexStatus::nameTooLong, starts.size(), std::string(name, nameLength));
        }
        const size_t tailStart = position + nameLength + 1;
        // The zero was found inside the index, so tailStart is at most length and the subtraction
        // cannot wrap.
        if (length - tailStart < kTail) return stopAt(IndexStatus::damaged, starts.size());
        starts.push_back(static_cast<uint32_t>(position));
        position = tailStart + kTail;
    }
    return IndexProblem();
}

// start must come from findVersion2Records over the same bytes: the name's zero, its length limit
// and the full tail are checked there and relied on here.
ArchiveEntry version2EntryAt(const uint8_t* index, uint32_t start, uint8_t archiveIndex) {
    ArchiveEntry entry;
    const char* name = reinterpret_cast<const char*>(index + start);
    const size_t nameLength = std::strlen(name);
    std::memcpy(entry.name, name, nameLength);
    std::memset(entry.name + nameLength, 0, sizeof entry.name - nameLength);
    const uint8_t* tail = index + start + nameLength + 1;
    entry.compressedLength = readLe32(tail);
    entry.alignedLength = readLe32(tail + 4);
    entry.realLength = readLe32(tail + 8);
    entry.flags = tail[12];
    entry.offset = readLe32(tail + 13) + static_cast<uint32_t>(kHeaderSize);
    entry.archiveIndex = archiveIndex;
    return entry;
}

IndexProblem walkVersion2Index(const uint8_t* index, size_t length, uint8_t archiveIndex,
                               const EntrySink& sink) {
    std::vector<uint32_t> starts;
    const IndexProblem problem = findVersion2Records(index, length, starts);
    // The sink runs after the whole index has been checked, and gets the good records even when a
    // problem is returned.
    for (const uint32_t start : starts) sink(version2EntryAt(index, start, archiveIndex));
    return problem;
}

IndexProblem walkTrailerIndex(const uint8_t* index, size_t length, bool swapNibbles,
                              uint8_t archiveIndex, const EntrySink& sink) {
    constexpr size_t kFixed = 14;
    // n comes from one byte, so the n + 1 name bytes number at most 256 and the terminator still
    // fits.
    char name[256];
    size_t position = 0;
    size_t record = 0;
    while (position < length) {
        if (length - position < kFixed) return stopAt(IndexStatus::damaged, record);
        const uint8_t* start = index + position;
        const size_t n = start[0];
        if (length - position - kFixed < n + 1) return stopAt(IndexStatus::damaged, record);
        size_t used = 0;
        for (; used < n + 1; ++used) {
            const uint8_t stored = start[kFixed + used];
            // Zero is the same with its halves swapped, so the stored byte can be tested in both
            // forms. A stored 0x16 swaps to 0x61, the letter a.
            if (stored == 0) break;
            name[used] = static_cast<char>(swapNibbles ? ((stored >> 4) | (stored << 4)) : stored);
        }
        if (used == n + 1) return stopAt(IndexStatus::damaged, record);  // no terminator
        name[used] = '\0';
        ArchiveEntry entry;
        size_t nameLength = 0;
        std::string tooLong;
        if (takeName(entry, name, used + 1, nameLength, tooLong) != IndexStatus::ok) {
            // The name does not fit the table's field: leave this one entry out.
            std::printf("entry filename too long, skipped. strlen(\"%s\") > %d\n", name,
                        static_cast<int>(kMaxEntryNameLength));
            // Steps over the whole name field, not just the part before the zero. The skipped
            // record is still counted, so later record numbers keep matching the index.
            position += kFixed + n + 1;
            ++record;
            continue;
        }
        entry.flags = start[1];
        // Taken as stored: unlike in the other two layouts, no header size is added.
        entry.offset = readLe32(start + 2);
        entry.compressedLength = readLe32(start + 6);
        // This layout has no aligned length of its own.
        entry.alignedLength = entry.compressedLength;
        entry.realLength = readLe32(start + 10);
        entry.archiveIndex = archiveIndex;
        sink(entry);
        position += kFixed + n + 1;
        ++record;
    }
    return IndexProblem();
}

void appendVersion1IndexRecord(std::vector<uint8_t>& out, const ArchiveEntry& entry,
                               uint32_t relativeOffset) {
    const size_t nameLength = strnlen(entry.name, sizeof entry.name);
    const size_t n = encodedEntryNameLength(nameLength);
    const size_t start = out.size();
    // 27 is the 6 bytes before the name plus the 21-byte tail. The zero fill supplies the padding
    // behind the name and the tail's first word. The record pointer is taken afterwards because
    // growing may move the buffer.
    out.resize(start + n + 27, 0);
    uint8_t* record = out.data() + start;
    writeLe32(record, static_cast<uint32_t>(n + 6));
    writeLe16(record + 4, kVersion1RecordMark);
    std::memcpy(record + 6, entry.name, nameLength);
    encodeEntryName(record + 6, n);
    uint8_t* tail = record + 6 + n;  // four zero bytes come first
    writeLe32(tail + 4, entry.compressedLength + entry.realLength + kVersion1LengthBias);
    writeLe32(tail + 8, entry.alignedLength + kVersion1AlignedBias);
    writeLe32(tail + 12, entry.realLength);
    tail[16] = entry.flags;
    // entry.offset is not consulted: the caller passes the offset counted from the header's end,
    // 1000 for data at file position 1046.
    writeLe32(tail + 17, relativeOffset);
}

void appendVersion2IndexRecord(std::vector<uint8_t>& out, const ArchiveEntry& entry,
                               uint32_t relativeOffset) {
    const size_t nameLength = strnlen(entry.name, sizeof entry.name);
    const size_t start = out.size();
    // The byte left zero between name and tail is the terminator that findVersion2Records looks
    // for.
    out.resize(start + nameLength + 1 + 17, 0);
    uint8_t* record = out.data() + start;
    std::memcpy(record, entry.name, nameLength);
    uint8_t* tail = record + nameLength + 1;
    writeLe32(tail, entry.compressedLength);
    writeLe32(tail + 4, entry.alignedLength);
    writeLe32(tail + 8, entry.realLength);
    tail[12] = entry.flags;
    writeLe32(tail + 13, relativeOffset);
}

int entryCipherCycle(const ArchiveEntry& entry, int32_t version) {
    const uint32_t family = versionFamily(static_cast<uint32_t>(version));
    // The name field may be full; never look past it.
    if (family == kVersion1Family && hasLeadingBlocksExtension(entry.name, sizeof entry.name)) return 0;
    if (family == kVersion2Family && entry.flags == 5) return 0;
    // Reached by version 1 names without such an extension whatever their flags, by version 2
    // entries with flags other than 5, and by any other family.
    return decimalDigits(entry.compressedLength);
}

ArchiveEntry placedEntry(const char* name, uint32_t compressedLength, uint32_t alignedLength,
                         uint32_t realLength, uint8_t flags, uint32_t offset) {
    ArchiveEntry entry;
    std::memset(&entry, 0, sizeof entry);
    // A longer name is cut at kMaxEntryNameLength without an error. archiveIndex keeps the 0 from
    // the memset.
    std::strncpy(entry.name, name, kMaxEntryNameLength);
    entry.compressedLength = compressedLength;
    entry.alignedLength = alignedLength;
    entry.realLength = realLength;
    entry.flags = flags;
    entry.offset = offset;
    return entry;
}

bool encodeEntryData(const char* name, const uint8_t* data, uint32_t length, uint32_t family,
                     std::vector<uint8_t>& out, uint32_t& compressedLength, uint32_t& alignedLength) {
    uLongf bound = compressBound(length);
    // The 8 spare bytes cover the largest padding version 1 adds, so the later resize does not
    // have to enlarge the buffer.
    out.resize(bound + 8);
    // The upper limit keeps the aligned length, up to 8 bytes more, within 32 bits.
    if (compress(out.data(), &bound, data, length) != Z_OK || bound > UINT32_MAX - 8) return false;
    compressedLength = static_cast<uint32_t>(bound);
    // Outside version 1 the data stays plain, so a version 2 entry needs kPlainFlags, or
    // isEnciphered has the reader decipher it.
    if (family != kVersion1Family) {
        alignedLength = compressedLength;
        out.resize(alignedLength);
        return true;
    }
    alignedLength = version1AlignedLength(compressedLength);
    out.resize(alignedLength);
    // The padding is enciphered along with the data, so it is cleared first: 13 bytes get 3 zeros
    // to reach 16, while 16 bytes get 8 more to reach 24.
    std::memset(out.data() + compressedLength, 0, alignedLength - compressedLength);
    // The digits come from the compressed length, not the aligned one, because entryCipherCycle
    // derives them from that field when the entry is read back.
    const int digits = hasLeadingBlocksExtension(name) ? 0 : decimalDigits(compressedLength);
    encryptEntryData(out.data(), alignedLength, digits == 0, digits);
    return true;
}
