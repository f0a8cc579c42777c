// The entry table as the reader keeps it: one small record per entry whose
// name points into storage the table owns. A version-2 archive's inflated
// index is kept reduced to its names, back to back in index order (the
// record tails are dropped once read), and its records point there; other
// names (decoded version-1 and trailer names, names added by updates) are
// copied into blocks of their own. Records never move their names, so a
// record can be copied, sorted and merged freely while its table lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "archive/archive_entry.h"

namespace varnol {

struct TableEntry {
    const char* name = nullptr;  // NUL-terminated, at most kMaxEntryNameLength bytes before the NUL
    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    uint32_t realLength = 0;
    uint32_t offset = 0;
    uint8_t flags = 0;
    uint8_t archiveIndex = 0;

    TableEntry() = default;
    // A view of a full record: its name stays the record's, so the record
    // must outlive the view.
    TableEntry(const ArchiveEntry& entry)  // NOLINT: implicit, so full records go wherever views do
        : name(entry.name),
          compressedLength(entry.compressedLength),
          alignedLength(entry.alignedLength),
          realLength(entry.realLength),
          offset(entry.offset),
          flags(entry.flags),
          archiveIndex(entry.archiveIndex) {}
};

inline bool isDirectory(const TableEntry& entry) { return entry.flags == kDirectoryFlags; }

// The full record of an entry: the name copied into its field, the rest of
// the field zero.
ArchiveEntry toArchiveEntry(const TableEntry& entry);

// A block of bytes from malloc, so that it can be shrunk with realloc.
struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using MallocBytes = std::unique_ptr<uint8_t[], FreeBytes>;

// Storage for names that keeps every name where it was put until it ends.
class NameStore {
public:
    NameStore() = default;
    NameStore(const NameStore&) = delete;
    NameStore& operator=(const NameStore&) = delete;
    NameStore(NameStore&&) = default;
    NameStore& operator=(NameStore&&) = default;

    // A copy of length bytes of name with a NUL after them; nullptr when
    // there is no memory for it.
    const char* copy(const char* name, size_t length);
    // Keeps a buffer from malloc that names point into; false (the buffer freed) when
    // there is no memory to keep it.
    bool keep(MallocBytes buffer);

private:
    static constexpr size_t kBlock = size_t{64} << 10;
    std::vector<MallocBytes> blocks_;
    size_t used_ = kBlock;  // bytes taken of the last copy block
    uint8_t* current_ = nullptr;
};

// Room for count entries in all (the table's own included), reserved as
// sizeof(ArchiveEntry) bytes each: the number of entries an archive may bring
// before its table is out of memory stays where it was when the table held
// full records, and the room beyond the records stored is address space that
// is never touched. False, the table unchanged, when it cannot be had.
bool reserveEntries(std::vector<TableEntry>& table, uint64_t count);

// Entries with the storage of their names.
struct EntryTable {
    std::vector<TableEntry> entries;
    NameStore names;
};

}  // namespace varnol
