#include "archive/grf_writer.h"

#include <zlib.h>

#include <cstring>

#include "codecs/cipher.h"
#include "common/bytes.h"

bool encodeEntryData(const char* name, const uint8_t* data, uint32_t length, uint32_t family,
                     std::vector<uint8_t>& out, uint32_t& compressedLength, uint32_t& alignedLength) {
    uLongf bound = compressBound(length);
    out.resize(bound + 8);
    if (compress(out.data(), &bound, data, length) != Z_OK || bound > UINT32_MAX - 8) return false;
    compressedLength = static_cast<uint32_t>(bound);
    if (family != kVersion1Family) {
        alignedLength = compressedLength;
        out.resize(alignedLength);
        return true;
    }
    alignedLength = version1AlignedLength(compressedLength);
    out.resize(alignedLength);
    std::memset(out.data() + compressedLength, 0, alignedLength - compressedLength);
    const int digits = hasLeadingBlocksExtension(name) ? 0 : decimalDigits(compressedLength);
    encryptEntryData(out.data(), alignedLength, digits == 0, digits);
    return true;
}

ArchiveEntry placedEntry(const char* name, uint32_t compressedLength, uint32_t alignedLength,
                         uint32_t realLength, uint8_t flags, uint32_t offset) {
    ArchiveEntry entry;
    std::memset(&entry, 0, sizeof entry);
    std::strncpy(entry.name, name, kMaxEntryNameLength);
    entry.compressedLength = compressedLength;
    entry.alignedLength = alignedLength;
    entry.realLength = realLength;
    entry.flags = flags;
    entry.offset = offset;
    return entry;
}

void appendVersion1IndexRecord(std::vector<uint8_t>& out, const ArchiveEntry& entry, uint32_t relativeOffset) {
    const size_t nameLength = strnlen(entry.name, sizeof entry.name);
    const size_t n = encodedEntryNameLength(nameLength);
    const size_t start = out.size();
    out.resize(start + n + 6 + kVersion1RecordTail, 0);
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
    writeLe32(tail + 17, relativeOffset);
}

void appendVersion2IndexRecord(std::vector<uint8_t>& out, const ArchiveEntry& entry, uint32_t relativeOffset) {
    const size_t nameLength = strnlen(entry.name, sizeof entry.name);
    const size_t start = out.size();
    out.resize(start + nameLength + 1 + kVersion2RecordTail, 0);
    uint8_t* record = out.data() + start;
    std::memcpy(record, entry.name, nameLength);
    uint8_t* tail = record + nameLength + 1;
    writeLe32(tail, entry.compressedLength);
    writeLe32(tail + 4, entry.alignedLength);
    writeLe32(tail + 8, entry.realLength);
    tail[12] = entry.flags;
    writeLe32(tail + 13, relativeOffset);
}

void beginIndex(IndexBuilder& builder, uint32_t family, size_t expectedBytes) {
    builder.family = family;
    builder.count = 0;
    builder.raw.clear();
    builder.raw.reserve(expectedBytes);
}

void addIndexRecord(IndexBuilder& builder, const ArchiveEntry& entry, uint32_t relativeOffset) {
    if (builder.family == kVersion1Family) {
        appendVersion1IndexRecord(builder.raw, entry, relativeOffset);
    } else {
        appendVersion2IndexRecord(builder.raw, entry, relativeOffset);
    }
    ++builder.count;
}

bool finishIndex(IndexBuilder& builder, std::vector<uint8_t>& block) {
    if (builder.family == kVersion1Family) {
        block.swap(builder.raw);
        return true;
    }
    uLongf compressedLength = compressBound(builder.raw.size());
    block.resize(8 + compressedLength);
    if (compress(block.data() + 8, &compressedLength, builder.raw.data(), builder.raw.size()) != Z_OK) {
        block.clear();
        return false;
    }
    block.resize(8 + compressedLength);
    writeLe32(block.data(), static_cast<uint32_t>(compressedLength));
    writeLe32(block.data() + 4, static_cast<uint32_t>(builder.raw.size()));
    return true;
}

void indexHeaderFields(uint8_t fields[12], uint32_t family, uint32_t indexOffset, uint32_t count,
                       uint32_t version2CountBias) {
    const uint32_t countBias =
        family == kVersion1Family ? (count + 7) * kVersion1CountBiasFactor : version2CountBias;
    writeLe32(fields, indexOffset);
    writeLe32(fields + 4, countBias);
    writeLe32(fields + 8, countBias + count + 7);
}
