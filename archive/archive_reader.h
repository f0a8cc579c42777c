// Reading archives: the opened archives of a set, their merged entry table
// sorted by name, lookups, and reads of one entry into a buffer the caller
// owns. Problems are handed to the reporter (archive/reporter.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/entry_table.h"
#include "archive/index_result.h"
#include "archive/reporter.h"
#include "platform/file.h"
#include "platform/file_lock.h"

namespace varnol {

// Archive versions as the set records them.
constexpr int32_t kPakVersion = -1;
constexpr int32_t kHeaderlessVersion = 0;
// A set holds at most this many archives (archiveIndex is one byte).
constexpr int kMaxArchives = 256;

enum class OpenResult {
    opened,    // the archive was added to the set
    rejected,  // not found, not an archive, out of memory for its table: reported, set unchanged
    damaged,   // added, but its index could not be read whole (a broken record, or no
               // memory for the index): reported; such an archive is never rewritten
    fatal,     // a broken index that ends the run (reported)
    busy,      // opened for update, but another updater holds the file's lock: reported,
               // set unchanged
};

struct OpenedArchive {
    std::string path;
    int32_t version = 0;       // -1 PAK, 0 headerless, else the header's version
    platform::File file;       // kept open for reads
    uint64_t size = 0;         // file size when it was opened (grown by in-place updates)
    bool indexDamaged = false;  // part of the index could not be read
    platform::FileLock lock;    // held from before the index is read when opened for update
};

// The decoded contents of one entry. The buffer grows as needed and is never
// shrunk, so one buffer serves many reads without reallocating.
struct EntryBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    uint32_t length = 0;  // bytes of the last entry read; 0 after a failed read
};

// Room for length bytes in the buffer; false (buffer emptied) when there is
// no memory for them.
bool reserveEntryBuffer(EntryBuffer& buffer, uint64_t length);

// ---- the steps of reading, on any byte source (the fuzzing harnesses run
// them on file images in memory) ----

// What an archive is, from its name and its first and last bytes.
struct ArchiveKind {
    bool recognised = false;  // PAK by name, else the magic, else the headerless tag
    int32_t version = 0;      // -1 PAK, 0 headerless (or a header of too few bytes), else the header's
};
ArchiveKind probeArchive(const ByteSource& source, bool isPak);

// Loads the index of a recognised archive and appends its entries to the
// table (unsorted), their names to its store. On outOfMemory the table's
// entries are left as they were.
IndexResult loadArchiveIndex(const ByteSource& source, const ArchiveKind& kind, uint8_t archiveIndex,
                             EntryTable& table);

// True when the archive at path is a PAK archive: its name ends in "pak", in
// any case.
bool isPakName(const char* path);

// Whether an entry's stored bytes can be read from an archive of the given
// version and size, judged from the record alone: outside when they do not
// lie inside the archive, lengthsDamaged when the real length is more than
// those bytes can produce. Every read checks this before it sizes a buffer.
enum class StoredPlace { ok, outside, lengthsDamaged };
StoredPlace checkStoredPlace(const TableEntry& entry, int32_t version, uint64_t archiveSize);
// The stored bytes the decompressor is given.
uint32_t storedInputLength(const TableEntry& entry, int32_t version);

// Reads one entry of the archive in source (of the given version) into out,
// checking every length against what the source holds before it sizes a
// buffer. stored is scratch space. Problems are reported with path.
bool readEntryFrom(const ByteSource& source, int32_t version, const TableEntry& entry, EntryBuffer& out,
                   std::vector<uint8_t>& stored, const Reporter& reporter, const char* path);

class ArchiveReader {
public:
    explicit ArchiveReader(const Reporter& reporter = Reporter()) : reporter_(reporter) {}
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    void setReporter(const Reporter& reporter) { reporter_ = reporter; }
    const Reporter& reporter() const { return reporter_; }

    // Adds one archive: recognises it (a name ending in "pak" is a PAK
    // archive; else the magic, else the headerless tag), loads its index and
    // merges its entries into the table, which stays sorted by name.
    OpenResult open(const char* path);
    // The same for the archive an update will change: first claims the file
    // (platform/update_claim.h): its exclusive lock, kept until the reader
    // ends, so that the index read here is still the file's when the update
    // writes. A file another updater holds is reported (archiveBusy) and not
    // opened; one whose lock cannot be taken is reported (updateOpenFailed)
    // and not opened either.
    OpenResult openForUpdate(const char* path);

    int archiveCount() const { return static_cast<int>(archives_.size()); }
    const OpenedArchive& archive(int position) const { return archives_[position]; }

    // The table: a small record per entry, sorted by name. Records stay
    // where they are until the table changes (an open or an update).
    size_t entryCount() const { return table_.entries.size(); }
    const TableEntry& entryAt(size_t index) const { return table_.entries[index]; }
    const std::vector<TableEntry>& entries() const { return table_.entries; }

    // Exact byte match; among equal names the archive opened later wins.
    const TableEntry* findEntry(const char* name) const;
    // Position in the table of the first entry of that name, or -1.
    int64_t findPosition(const char* name) const;

    // Reads, deciphers and decompresses one entry of this reader into out.
    // False (reported, out.length 0) when it cannot be read.
    bool readEntry(const TableEntry& entry, EntryBuffer& out);
    // The same with the caller's scratch space and reporter: it changes
    // nothing of the reader, so several threads may read at once.
    bool readEntry(const TableEntry& entry, EntryBuffer& out, std::vector<uint8_t>& stored,
                   const Reporter& reporter) const;

    // ---- used by the in-place updater once its file is committed ----
    // Overwrites the entry at position (all fields but archiveIndex); a new
    // name is copied into the table's names. Throws std::bad_alloc when there
    // is no memory for it.
    void replaceEntry(size_t position, const ArchiveEntry& entry);
    // Merges entries sorted by name, none of them in the table yet, into it,
    // their names copied. Throws std::bad_alloc (table unchanged) when there
    // is no memory for them.
    void insertEntries(const std::vector<ArchiveEntry>& sorted);
    // Drops the entries at the positions (ascending); the rest keep their order.
    void eraseEntries(const std::vector<uint32_t>& positions);
    void setArchiveSize(int position, uint64_t size) { archives_[position].size = size; }

private:
    OpenResult openLocked(const char* path, platform::FileLock lock);
    void sortNewEntries(size_t firstNew, bool inNameOrder);

    Reporter reporter_;
    std::vector<OpenedArchive> archives_;
    EntryTable table_;
    std::vector<uint8_t> stored_;  // the stored bytes of the entry being read
};

}  // namespace varnol
