// The GRF/GPF layout: a 46-byte header, the entry data area, and an index at
// the end of the file in one of two versions. Parsing here works on byte
// buffers that the caller has already read and bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_entry.h"

constexpr size_t kHeaderSize = 46;
constexpr char kArchiveMagic[] = "Master of Magic";
constexpr size_t kMagicLength = 15;

constexpr uint32_t kFamilyMask = 0xFF00;
constexpr uint32_t kVersion1Family = 0x0100;
constexpr uint32_t kVersion2Family = 0x0200;

// Fixed adjustments of the version-1 index length fields.
constexpr uint32_t kVersion1LengthBias = 715;
constexpr uint32_t kVersion1AlignedBias = 37579;
constexpr uint32_t kVersion1CountBiasFactor = 1984;
constexpr uint16_t kVersion1RecordMark = 0x0029;

struct GrfHeader {
    uint32_t indexOffset = 0;  // the index starts at kHeaderSize + indexOffset
    uint32_t countBias = 0;
    uint32_t countField = 0;   // countBias + entries + 7
    uint32_t version = 0;
};

inline uint32_t versionFamily(uint32_t version) { return version & kFamilyMask; }

bool hasArchiveMagic(const uint8_t* bytes, size_t length);
GrfHeader parseGrfHeader(const uint8_t bytes[kHeaderSize]);
// Magic, the reserved bytes 0..14 and the four fields.
void formatGrfHeader(uint8_t bytes[kHeaderSize], const GrfHeader& header);

enum class IndexStatus {
    ok,
    nameTooLong,  // a name of 111 bytes or more: the run cannot go on
    damaged,      // a record runs past the end of the index or lacks its name terminator
};

struct IndexProblem {
    IndexStatus status = IndexStatus::ok;
    size_t recordNumber = 0;  // 0-based record at which the walk stopped
    std::string name;         // the offending name for nameTooLong
};

using EntrySink = std::function<void(const ArchiveEntry&)>;

// Walks a version-1 index (every byte from the index start to the end of the
// file). Offsets handed to the sink are absolute. Stops at the first bad record.
IndexProblem walkVersion1Index(const uint8_t* index, size_t length, uint8_t archiveIndex,
                               const EntrySink& sink);
// The start of every well-formed record of an inflated version-2 index, in
// order, up to the first bad one (reported in the result).
IndexProblem findVersion2Records(const uint8_t* index, size_t length, std::vector<uint32_t>& starts);
// The entry of a record that findVersion2Records accepted.
ArchiveEntry version2EntryAt(const uint8_t* index, uint32_t start, uint8_t archiveIndex);
// Walks an inflated version-2 index.
IndexProblem walkVersion2Index(const uint8_t* index, size_t length, uint8_t archiveIndex,
                               const EntrySink& sink);
// Walks a trailer index of PAK (names as stored) and headerless archives
// (nibble-swapped names). Offsets are absolute already.
IndexProblem walkTrailerIndex(const uint8_t* index, size_t length, bool swapNibbles,
                              uint8_t archiveIndex, const EntrySink& sink);

// Index records as this system writes them; relativeOffset counts from the end
// of the header.
void appendVersion1IndexRecord(std::vector<uint8_t>& out, const ArchiveEntry& entry,
                               uint32_t relativeOffset);
void appendVersion2IndexRecord(std::vector<uint8_t>& out, const ArchiveEntry& entry,
                               uint32_t relativeOffset);

// Cycle digits of an entry's cipher: 0 selects the first-20-blocks mode, any
// other value the mixed mode with that digit count. Version 1 archives choose
// by the name's extension, version 2 archives by flags 5. version is the
// archive's header version.
int entryCipherCycle(const ArchiveEntry& entry, int32_t version);

// Aligned length of enciphered data: the next multiple of 8 strictly above c.
inline uint32_t version1AlignedLength(uint32_t compressedLength) {
    return (compressedLength & ~7u) + 8;
}

// A fresh table record for data placed by a writer. A name longer than readers
// accept (110 bytes) is cut there, so the archive can be opened again.
ArchiveEntry placedEntry(const char* name, uint32_t compressedLength, uint32_t alignedLength,
                         uint32_t realLength, uint8_t flags, uint32_t offset);

// Compresses an entry's bytes for an archive of the given version family.
// Version 1 data is padded to its aligned length and enciphered (leading
// blocks only for the four special extensions). False when compression fails.
bool encodeEntryData(const char* name, const uint8_t* data, uint32_t length, uint32_t family,
                     std::vector<uint8_t>& out, uint32_t& compressedLength, uint32_t& alignedLength);
