// The set of opened archives: their merged entry table sorted by name, the
// data buffer of the last read, and the state of one archive being written
// and of one archive being updated in place.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/free_space.h"
#include "platform/file.h"

// Archive versions as the set records them.
constexpr int32_t kPakVersion = -1;
constexpr int32_t kHeaderlessVersion = 0;
// A set holds at most this many archives (archiveIndex is one byte).
constexpr int kMaxArchives = 256;

enum class OpenResult {
    opened,    // the archive was added to the set
    rejected,  // not found, not an archive, out of memory: reported, set unchanged
    damaged,   // added, but a broken index record ended its walk early (reported)
    fatal,     // a broken index that ends the run (reported)
};

struct OpenedArchive {
    std::string path;
    int32_t version = 0;  // -1 PAK, 0 headerless, else the header's version
    platform::File file;  // kept open for reads
    uint64_t size = 0;    // file size when it was opened (grown by in-place updates)
    bool indexDamaged = false;  // part of the index could not be read
};

// How an in-place update (patch merge, entry removal) ended.
enum class UpdateResult {
    ok,              // finished as asked (or nothing to do for this kind of archive)
    entriesSkipped,  // finished; entries that could not be read were reported and left out
    notChanged,      // stopped before anything was written; reported
    failed,          // a write, seek, read or compression failed: reported, the archive may be invalid
    fatal,           // the patch's index cannot be read at all: reported, nothing written
};

// One used stretch of an archive's data area, both ends inclusive.
struct UsedRange {
    uint32_t first;
    uint32_t last;
};

class ArchiveSet {
public:
    ArchiveSet();
    ArchiveSet(const ArchiveSet&) = delete;
    ArchiveSet& operator=(const ArchiveSet&) = delete;
    virtual ~ArchiveSet();

    // ---- reading ----
    OpenResult openArchive(const char* path);
    int archiveCount() const { return static_cast<int>(archives_.size()); }
    const char* archivePath(int position) const { return archives_[position].path.c_str(); }
    int32_t archiveVersion(int position) const { return archives_[position].version; }

    bool archiveIndexDamaged(int position) const { return archives_[position].indexDamaged; }

    int entryCount() const {
        settleAddedEntries();
        return static_cast<int>(table_.size());
    }
    ArchiveEntry& entryAt(int index) {
        settleAddedEntries();
        return table_[index];
    }
    const ArchiveEntry& entryAt(int index) const {
        settleAddedEntries();
        return table_[index];
    }
    // Drops every entry from position count on (entry removal shortens the table).
    void truncateEntries(int count) {
        settleAddedEntries();
        freeSpace_.reset();
        table_.resize(count);
    }

    // Exact byte match; among equal names the later archive wins.
    const ArchiveEntry* findEntry(const char* name) const;
    // Reads, deciphers and decompresses one entry into the data buffer.
    bool readEntry(const char* name);
    bool readEntry(const ArchiveEntry& entry);
    const uint8_t* entryData() const { return data_.get(); }
    uint32_t entryDataLength() const { return dataLength_; }

    // Overwrites the entry of the same name (all fields but archiveIndex) or
    // adds it with archiveIndex 0; the table stays sorted by name.
    void addOrReplaceEntry(const ArchiveEntry& entry);
    // The data of the file entries, merged where entries lie back to back,
    // ordered by first byte (entries of equal offset: the shorter first).
    std::vector<UsedRange> usedRanges() const;
    // 46, the start of the first gap between used ranges that holds size
    // bytes, or 0 when there is none.
    uint32_t findFreeSpace(uint32_t size) const;

    // ---- writing a new archive ----
    bool createArchive(const char* path, uint16_t version);
    bool addFile(const char* name, const uint8_t* data, uint32_t length);
    bool finishArchive();
    bool isWriting() const { return writing_; }

    // ---- updating an archive in place: patch merge and entry removal ----
    // The set holds exactly one archive, the one changed. Data goes into the
    // first large enough gap, else to the end of the file (a version-1 archive
    // first reuses its old index's place); the whole table becomes the new
    // index. Between the first data write and the end of finishUpdate the file
    // is not a valid archive. Every failure is reported on standard output.

    // Merges every file entry of the patch archive into this set's archive.
    UpdateResult mergePatch(const char* patchPath);
    // Opens the patch into patchSet and this set's archive for update.
    UpdateResult openForUpdate(const char* patchPath, ArchiveSet& patchSet);
    // Compresses (and for version 1 enciphers) one entry, places it and puts
    // it into the table. False when the update had to stop (reported).
    bool putEntryData(const char* name, const uint8_t* data, uint32_t length);
    // Writes the table as the new index and closes the file. False on failure.
    bool finishUpdate();
    // Removes every file entry that the other set also holds (mode 1: by
    // name; mode 2: with identical contents) and rewrites the index of the
    // archive at path (this set's archive).
    UpdateResult removeEntries(const char* path, ArchiveSet& other, int mode);
    static bool dataEquals(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength);
    bool isUpdating() const { return updating_; }
    bool appendsAtEnd() const { return appendAtEnd_; }

private:
    friend struct ArchiveSetAccess;  // index loaders append entries

    bool reserveEntries(uint64_t additional);
    void appendEntry(const ArchiveEntry& entry) { table_.push_back(entry); }
    void sortNewEntries(size_t firstNew);
    bool ensureDataCapacity(uint32_t length);
    bool writeOutput(const void* bytes, size_t length);
    bool flushOutput();
    void reportWriteFailure();

    std::vector<OpenedArchive> archives_;
    // Mutable only so that names added during an update can be merged in
    // when a const reader walks the table.
    mutable std::vector<ArchiveEntry> table_;

    std::unique_ptr<uint8_t[]> data_;
    uint32_t dataCapacity_ = 0;
    uint32_t dataLength_ = 0;
    std::vector<uint8_t> readBuffer_;
    bool loadedInOrder_ = false;  // the index loader built the new entries in name order

    // The archive being written.
    bool writing_ = false;
    bool writeFailed_ = false;
    uint16_t writeVersion_ = 0;
    platform::File outputFile_;
    uint64_t outputPosition_ = 0;  // where the buffered bytes go
    std::vector<uint8_t> outputBuffer_;
    std::string outputPath_;
    uint32_t writePosition_ = 0;
    std::vector<ArchiveEntry> pendingEntries_;

    // ---- in-place update ----
    // Names added during an update wait here, sorted, and join the table in
    // one merge when the table is next walked (or at finishUpdate), so that a
    // placement never moves the whole table.
    void settleAddedEntries() const {
        if (!addedEntries_.empty()) mergeAddedEntries();
    }
    void mergeAddedEntries() const;
    std::vector<uint64_t> spanKeys() const;
    bool beginUpdate(const char* path);
    bool writeUpdate(uint64_t position, const void* bytes, size_t length);
    void reportUpdateWriteFailure();
    bool readUpdateLe32(uint64_t position, uint32_t& value);
    void stopUpdate(bool reportInvalid);
    uint32_t updateFamily() const;

    bool updating_ = false;
    platform::File updateFile_;
    std::string updatePath_;
    uint64_t updateSize_ = 0;     // the current end of the file
    bool updateTouched_ = false;  // a write has been attempted
    bool appendAtEnd_ = false;
    std::unique_ptr<FreeSpaceIndex> freeSpace_;  // live only while updating
    std::vector<uint8_t> encodeBuffer_;
    mutable std::map<std::string, ArchiveEntry> addedEntries_;
};
