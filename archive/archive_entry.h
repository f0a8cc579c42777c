// One record of the entry table: 130 bytes, packed, so the table is a flat
// array that is sorted and searched in record-sized steps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnol {

// The bytes of the name field of a record.
constexpr size_t ENTRY_FILENAME_LEN = 112;
// The longest name the table takes, in bytes before its NUL: the field less
// two (names of 111 bytes or more never enter the table).
constexpr size_t kMaxEntryNameLength = ENTRY_FILENAME_LEN - 2;
// The in-memory mark of a directory entry (it has no data).
constexpr uint8_t kDirectoryFlags = 2;

#pragma pack(push, 1)
struct ArchiveEntry {
    char name[ENTRY_FILENAME_LEN];  // NUL-terminated EUC-KR bytes, backslash separators
    uint32_t compressedLength;
    uint32_t alignedLength;          // bytes the entry occupies in its archive
    uint32_t realLength;             // uncompressed length
    uint8_t flags;                   // 2 = directory
    uint32_t offset;                 // absolute file position of the data
    uint8_t archiveIndex;            // position of the source archive in the set
};
#pragma pack(pop)

static_assert(sizeof(ArchiveEntry) == 130, "ArchiveEntry must stay a packed 130-byte record");

inline bool isDirectory(const ArchiveEntry& entry) { return entry.flags == kDirectoryFlags; }

}  // namespace varnol
