// The set of opened archives, under the names the rest of the program uses:
// a thin front over the three jobs of the archive library, each in its own
// module:
//
//   reading   archive/archive_reader.h  the archives, their merged entry table
//                                       sorted by name, lookups and reads
//   writing   archive/archive_writer.h  one new archive at a time
//   updating  archive/archive_update.h  one archive changed in place
//             (archive/patch_merge.h and archive/entry_removal.h drive it)
//
// Reporting: the set never prints. Every problem and every notice of its
// reads, writes and updates goes to its reporter (archive/reporter.h), given
// to the constructor or later with setReporter; a set without one (the
// default) drops them. varnol's console reporter lives in app/.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/entry_table.h"
#include "archive/archive_reader.h"
#include "archive/archive_update.h"
#include "archive/archive_writer.h"
#include "archive/free_space.h"
#include "archive/reporter.h"

namespace varnol {

class ArchiveSet {
public:
    ArchiveSet();
    explicit ArchiveSet(const Reporter& reporter);
    ArchiveSet(const ArchiveSet&) = delete;
    ArchiveSet& operator=(const ArchiveSet&) = delete;
    ~ArchiveSet();

    void setReporter(const Reporter& reporter);
    const Reporter& reporter() const { return reader_.reporter(); }

    // ---- reading ----
    OpenResult openArchive(const char* path) { return reader_.open(path); }
    // The archive an in-place update will change, locked against other
    // updaters until the set ends (ArchiveReader::openForUpdate).
    OpenResult openArchiveForUpdate(const char* path) { return reader_.openForUpdate(path); }
    int archiveCount() const { return reader_.archiveCount(); }
    const char* archivePath(int position) const { return reader_.archive(position).path.c_str(); }
    int32_t archiveVersion(int position) const { return reader_.archive(position).version; }
    bool archiveIndexDamaged(int position) const { return reader_.archive(position).indexDamaged; }

    int entryCount() const { return static_cast<int>(reader_.entryCount()); }
    const TableEntry& entryAt(int index) const { return reader_.entryAt(static_cast<size_t>(index)); }
    // Exact byte match; among equal names the later archive wins.
    const TableEntry* findEntry(const char* name) const { return reader_.findEntry(name); }

    // Reads, deciphers and decompresses one entry into the set's data buffer:
    // entryData() stays valid until the next read or the set's end.
    bool readEntry(const char* name);
    bool readEntry(const TableEntry& entry);
    const uint8_t* entryData() const { return data_.bytes.get(); }
    uint32_t entryDataLength() const { return data_.length; }
    // The same into a buffer the caller owns (the set's buffer is untouched).
    bool readEntryInto(const TableEntry& entry, EntryBuffer& buffer) { return reader_.readEntry(entry, buffer); }

    // The data of the file entries, merged where entries lie back to back,
    // ordered by first byte (entries of equal offset: the shorter first).
    std::vector<UsedRange> usedRanges() const;
    // 46, the start of the first gap between used ranges that holds size
    // bytes, or 0 when there is none.
    uint32_t findFreeSpace(uint32_t size) const;

    // ---- writing a new archive ----
    bool createArchive(const char* path, uint16_t version) { return writer_.create(path, version); }
    bool addFile(const char* name, const uint8_t* data, uint32_t length) { return writer_.addFile(name, data, length); }
    bool finishArchive() { return writer_.finish(); }
    bool isWriting() const { return writer_.isWriting(); }

    // ---- updating the set's one archive in place ----
    // Merges every file entry of the patch archive into this set's archive.
    UpdateResult mergePatch(const char* patchPath);
    // Removes every file entry that the other set also holds (mode 1: by
    // name; mode 2: with identical contents) from this set's one archive and
    // rewrites its index.
    UpdateResult removeEntries(ArchiveSet& other, int mode, unsigned threads = 0);
    static bool dataEquals(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength);

    // The reading side, for code that works with archive/archive_reader.h.
    ArchiveReader& reader() { return reader_; }
    const ArchiveReader& reader() const { return reader_; }

private:
    ArchiveReader reader_;
    ArchiveWriter writer_;
    EntryBuffer data_;
};

}  // namespace varnol
