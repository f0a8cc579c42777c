// The set of opened archives: their merged entry table sorted by name, the
// data buffer of the last read, and the state of one archive being written
// and of one archive being updated in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_entry.h"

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
    FILE* file = nullptr; // kept open for reads
    uint64_t size = 0;    // file size when it was opened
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

    int entryCount() const { return static_cast<int>(table_.size()); }
    ArchiveEntry& entryAt(int index) { return table_[index]; }
    const ArchiveEntry& entryAt(int index) const { return table_[index]; }
    // Drops every entry from position count on (entry removal shortens the table).
    void truncateEntries(int count) { table_.resize(count); }

    // Exact byte match; among equal names the later archive wins.
    const ArchiveEntry* findEntry(const char* name) const;
    // Reads, deciphers and decompresses one entry into the data buffer.
    bool readEntry(const char* name);
    bool readEntry(const ArchiveEntry& entry);
    const uint8_t* entryData() const { return data_.get(); }
    uint32_t entryDataLength() const { return dataLength_; }

    void addOrReplaceEntry(const ArchiveEntry& entry);
    std::vector<UsedRange> usedRanges() const;
    uint32_t findFreeSpace(uint32_t size) const;

    // ---- writing a new archive ----
    bool createArchive(const char* path, uint16_t version);
    bool addFile(const char* name, const uint8_t* data, uint32_t length);
    bool finishArchive();
    bool isWriting() const { return writing_; }

private:
    friend struct ArchiveSetAccess;  // index loaders append entries

    bool reserveEntries(uint64_t additional);
    void appendEntry(const ArchiveEntry& entry) { table_.push_back(entry); }
    void sortNewEntries(size_t firstNew);
    bool ensureDataCapacity(uint32_t length);
    bool writeOutput(const void* bytes, size_t length);

    std::vector<OpenedArchive> archives_;
    std::vector<ArchiveEntry> table_;

    std::unique_ptr<uint8_t[]> data_;
    uint32_t dataCapacity_ = 0;
    uint32_t dataLength_ = 0;
    std::vector<uint8_t> readBuffer_;

    // The archive being written.
    bool writing_ = false;
    bool writeFailed_ = false;
    uint16_t writeVersion_ = 0;
    FILE* outputFile_ = nullptr;
    std::string outputPath_;
    uint32_t writePosition_ = 0;
    std::vector<ArchiveEntry> pendingEntries_;
};
