// Reading one entry: fetch its stored bytes, decipher them by the archive's
// rules, and decompress them (zlib, or LZSS for PAK and headerless archives)
// into the set's data buffer.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "archive/archive_set.h"
#include "codecs/cipher.h"
#include "archive/grf_format.h"
#include "codecs/lzss.h"

namespace {

// Neither decompressor can produce more than this from a given input: zlib's
// deflate expands at most about 1032 to 1, the LZSS at most 17 bytes per 2 (with
// one flag byte for every 8 items). A larger real length is a damaged index.
uint64_t largestPossibleOutput(uint32_t compressedLength, bool lzss) {
    const uint64_t input = compressedLength;
    return lzss ? input * 9 + 64 : input * 1032 + 1024;
}

}  // namespace

bool ArchiveSet::ensureDataCapacity(uint32_t length) {
    if (data_ && dataCapacity_ >= length) return true;
    data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
    dataCapacity_ = data_ ? length : 0;
    return static_cast<bool>(data_);
}

bool ArchiveSet::readEntry(const char* name) {
    dataLength_ = 0;
    const ArchiveEntry* entry = findEntry(name);
    if (entry == nullptr) return false;
    return readEntry(*entry);
}

bool ArchiveSet::readEntry(const ArchiveEntry& entry) {
    dataLength_ = 0;
    if (entry.archiveIndex >= archives_.size()) return false;
    const OpenedArchive& archive = archives_[entry.archiveIndex];
    const bool lzss = archive.version == kPakVersion || archive.version == kHeaderlessVersion;

    // The stored bytes must lie inside the archive file as it was opened.
    const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.alignedLength;
    if (end > archive.size || (lzss && entry.compressedLength > entry.alignedLength)) {
        std::printf("entry %s lies outside its archive %s.\n", entry.name, archive.path.c_str());
        return false;
    }
    if (entry.realLength > largestPossibleOutput(entry.compressedLength, lzss) ||
        !ensureDataCapacity(entry.realLength)) {
        std::printf("can not memory allocate. At reading %s (%u bytes)\n", entry.name, entry.realLength);
        return false;
    }
    try {
        readBuffer_.resize(entry.alignedLength);
    } catch (const std::exception&) {
        std::printf("can not memory allocate. At reading %s (%u bytes)\n", entry.name, entry.alignedLength);
        return false;
    }
    if (!archive.file.isOpen() || !archive.file.readAt(entry.offset, readBuffer_.data(), entry.alignedLength)) {
        std::printf("can not read %s from %s.\n", entry.name, archive.path.c_str());
        return false;
    }

    if (lzss) {
        size_t produced = 0;
        const LzssStatus status = lzssDecode(data_.get(), entry.realLength, readBuffer_.data(),
                                             entry.compressedLength, &produced);
        if (status != LzssStatus::ok) {
            std::printf("lzss decode error. file %s, %zu of %u bytes\n", entry.name, produced,
                        entry.realLength);
            return false;
        }
        dataLength_ = entry.realLength;
        return true;
    }

    const uint32_t family = versionFamily(static_cast<uint32_t>(archive.version));
    if (entry.flags != 1 || family == kVersion1Family) {
        const int digits = entryCipherCycle(entry, archive.version);
        decryptEntryData(readBuffer_.data(), entry.alignedLength, digits == 0, digits);
    }
    uLongf produced = entry.realLength;
    // zlib wants a valid pointer even for an empty output.
    int result = uncompress(data_.get(), &produced, readBuffer_.data(), entry.alignedLength);
    if (result == Z_OK && produced != entry.realLength) result = Z_DATA_ERROR;
    if (result != Z_OK) {
        std::printf("uncompress error. file %s, Zret = %d\n", entry.name, result);
        return false;
    }
    dataLength_ = entry.realLength;
    return true;
}
