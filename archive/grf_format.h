// The GRF/GPF layout that readers and writers share: a 46-byte header, the
// entry data area, and an index at the end of the file in one of two
// versions. grf_reader.h reads it, grf_writer.h writes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/entry_table.h"

namespace varnol {

constexpr size_t kHeaderSize = 46;
constexpr char kArchiveMagic[] = "Master of Magic";
constexpr size_t kMagicLength = 15;
// After the magic, 15 reserved bytes, then four 32-bit fields: the index's
// offset (counted from the end of the header), the count bias, the count
// field and the version. The first three point to the index and are written
// together, kIndexFieldsLength bytes from kIndexOffsetField on.
constexpr size_t kIndexOffsetField = 30;
constexpr size_t kCountBiasField = 34;
constexpr size_t kCountField = 38;
constexpr size_t kVersionField = 42;
constexpr size_t kIndexFieldsLength = 12;

constexpr uint32_t kFamilyMask = 0xFF00;
constexpr uint32_t kVersion1Family = 0x0100;
constexpr uint32_t kVersion2Family = 0x0200;

// Fixed adjustments of the version-1 index length fields.
constexpr uint32_t kVersion1LengthBias = 715;
constexpr uint32_t kVersion1AlignedBias = 37579;
constexpr uint32_t kVersion1CountBiasFactor = 1984;
constexpr uint16_t kVersion1RecordMark = 0x0029;
// A version-1 record: length field, mark, the coded name, then this tail
// (a zero word, three lengths, flags, offset).
constexpr size_t kVersion1RecordTail = 21;
// A version-2 record: the name and its zero, then this tail (three lengths,
// flags, offset).
constexpr size_t kVersion2RecordTail = 17;
// A version-2 index starts with its compressed and its raw length; the
// compressed records follow.
constexpr size_t kVersion2IndexHead = 8;

// The flags of the file records this system writes (grf_writer.h chooses
// them). A version-1 reader deciphers every file whatever its flags.
constexpr uint8_t kPlainFlags = 1;                  // a file; in version 2 its data is not enciphered
constexpr uint8_t kVersion1MixedFlags = 3;  // a version-1 file placed in place: mixed cipher
// Leading blocks only: the cipher a version-2 file with these flags has, and
// the flags of a version-1 file placed in place whose name asks for it.
constexpr uint8_t kLeadingBlocksFlags = 5;

// Offsets are 32-bit: no byte of an archive lies at 4 GiB or beyond.
constexpr uint64_t kArchiveSizeLimit = uint64_t{1} << 32;

struct GrfHeader {
    uint32_t indexOffset = 0;  // the index starts at kHeaderSize + indexOffset
    uint32_t countBias = 0;
    uint32_t countField = 0;   // countBias + entries + 7
    uint32_t version = 0;
};

inline uint32_t versionFamily(uint32_t version) { return version & kFamilyMask; }

// True for a header version (or its family) whose index this system reads
// and writes: the version-1 and version-2 families.
inline bool hasGrfIndex(uint32_t version) {
    const uint32_t family = versionFamily(version);
    return family == kVersion1Family || family == kVersion2Family;
}

// A version-1 index runs to the end of the file; a version-2 index ends
// after its head and its compressed records.
inline uint64_t version2IndexEnd(uint64_t indexStart, uint64_t compressedLength) {
    return indexStart + kVersion2IndexHead + compressedLength;
}

// Deflate expands at most about 1032 to 1: no more than this can come out of
// compressedLength bytes of a zlib stream (the margin covers the stream's
// own head and end). A larger length claimed for inflated bytes is damage.
constexpr uint64_t kMaxInflateRatio = 1032;
inline uint64_t largestInflatedLength(uint64_t compressedLength) {
    return compressedLength * kMaxInflateRatio + 1024;
}

// The probe: true when the bytes start with the archive magic.
bool hasArchiveMagic(const uint8_t* bytes, size_t length);
GrfHeader parseGrfHeader(const uint8_t bytes[kHeaderSize]);
// Magic, the reserved bytes 0..14 and the four fields.
void formatGrfHeader(uint8_t bytes[kHeaderSize], const GrfHeader& header);

// Cycle digits of an entry's cipher: 0 selects the first-20-blocks mode, any
// other value the mixed mode with that digit count. Version 1 archives choose
// by the name's extension, version 2 archives by kLeadingBlocksFlags. version
// is the archive's header version.
int entryCipherCycle(const TableEntry& entry, int32_t version);

// True when an entry's stored bytes are enciphered: every file of a version-1
// archive, and every version-2 file whose flags are not 1.
bool isEnciphered(const TableEntry& entry, int32_t version);

// Aligned length of enciphered data: the next multiple of 8 strictly above c.
inline uint32_t version1AlignedLength(uint32_t compressedLength) {
    return (compressedLength & ~7u) + 8;
}

}  // namespace varnol
