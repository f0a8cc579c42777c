// Updating an archive in place: its file, its free space, the entries added
// or replaced so far, and the new index, committed at the end. The archive is
// the one archive of a reader. Data goes into the first large enough gap,
// else to the end of the file (a version-1 archive first reuses its old
// index's place); the whole table becomes the new index. Between the first
// data write and the end of finishUpdate the file is not a valid archive:
// a journal (archive/update_journal.h) holds every byte it overwrites, and
// an update that stops puts the archive back from it. Writes inside the old
// length wait in a bounded batch, whose old bytes go into the journal with
// one flush before the batch is written; writes beyond the old end need
// nothing saved. Readers are kept out (the read gate) from the first change
// until the journal is gone.
//
// The reader's table changes only once finishUpdate has written and closed
// the file: until then (and after any failure) the reader still describes
// what the file's old index holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/archive_reader.h"
#include "archive/free_space.h"
#include "archive/index_builder.h"
#include "archive/reporter.h"
#include "archive/update_journal.h"
#include "platform/file.h"
#include "platform/read_gate.h"
#include "platform/replacement_file.h"

// How an in-place update (patch merge, entry removal) ended.
enum class UpdateResult {
    ok,              // finished as asked (or nothing to do for this kind of archive)
    entriesSkipped,  // finished; entries that could not be read were reported and left out
    notChanged,      // stopped before anything was written; reported
    failed,          // a write, read or compression failed: reported, the archive put back as it was
                     // (or, when even that failed, left with its journal for the next run)
    fatal,           // the patch's index cannot be read at all: reported, nothing written
    cancelled,       // stopped on request; what was placed so far is in the archive, whose
                     // index is valid
    interrupted,     // stopped between two writes because the program was interrupted
                     // (Reporter::interrupted): the archive is as it was before
};

// True when the reader's archive may be rewritten: its index was read whole.
// Reports targetIndexDamaged when not.
bool indexCanBeRewritten(const ArchiveReader& target, const Reporter& reporter);

class ArchiveUpdate {
public:
    // target holds exactly the archive to change, and outlives the update.
    ArchiveUpdate(ArchiveReader& target, const Reporter& reporter);
    ArchiveUpdate(const ArchiveUpdate&) = delete;
    ArchiveUpdate& operator=(const ArchiveUpdate&) = delete;
    // An update still open is abandoned (see abandon).
    ~ArchiveUpdate();

    // Opens the archive's file for reading and writing and checks it: an
    // archive whose entries overlap its index or lie beyond its end is
    // refused. appendAtEnd: data that finds no gap goes to the end of the
    // file (else, for version 1, first to where the old index starts). An
    // archive without a GRF index is left alone: its update does nothing.
    // False (reported, nothing written) when the update cannot start.
    bool openForUpdate(bool appendAtEnd);

    // Compresses (and for version 1 enciphers) one entry, places it and
    // records it, replacing the entry of the same name. False when the update
    // had to stop (reported; the update is closed).
    bool putEntryData(const char* name, const uint8_t* data, uint32_t length);

    // For a caller that places entries in name order: the entries named below
    // name are final (nothing placed from now on is named below it), so their
    // records go into the new index now, deflated on a second thread while the
    // rest is placed. Placing a name below it afterwards is allowed; the index
    // is then built again at the end.
    void settleBelow(const char* name);
    // For entry removal: the new index holds the entries at these positions of
    // the reader's table, in this order, and no others.
    void keepOnly(std::vector<uint32_t> positions);

    // Writes the new index and the header and closes the file; then the
    // reader's table becomes what the file now holds. False on failure
    // (reported; the update is closed).
    bool finishUpdate();

    // Closes an open update without finishing it; when anything was written
    // the archive is put back as it was, and that is reported.
    void abandon();

    // When the reporter says the program is interrupted: closes the update
    // at once and puts the archive back as it was (reported only when that
    // fails), and returns true. Every write asks it first.
    bool stopIfInterrupted();
    // True when the update was closed by an interrupt and the archive is as
    // it was before.
    bool wasInterrupted() const { return interrupted_; }

private:
    // A write inside the old length that waits for its old bytes to be saved.
    struct PendingWrite {
        uint64_t position;
        size_t offset;  // in pendingBytes_
        size_t length;
    };

    void reportFile(ReportKind kind, int error = 0);
    // Reports the failure and abandons the update; always false.
    bool fail(int error);
    bool write(uint64_t position, const void* bytes, size_t length);
    bool startJournal();
    // Saves the old bytes of [position, end) inside the old length that are
    // not saved yet.
    bool saveOldBytes(uint64_t position, uint64_t end);
    // Records in the journal what the writes make of the blocks they change.
    bool recordWrites(const PendingWrite* writes, size_t count, const uint8_t* bytes);
    // Saves the old bytes of the batch, flushes the journal, then writes it.
    bool writePending();
    bool checkEntriesAgainstIndex(uint64_t indexEnd);
    void addOrReplaceEntry(const ArchiveEntry& record);
    // The spans of the new index's file entries, in its order.
    std::vector<uint64_t> finalSpans() const;
    // Where data of size bytes goes: the first large enough gap, or 0.
    uint32_t findFreeSpace(uint32_t size);
    // The same for the new index, the last request of the update.
    uint32_t findIndexSpace(uint32_t size) const;
    // Calls visit(entry) for every entry of the new index, in its order.
    template <typename Visit>
    void forEachFinalEntry(Visit visit) const;
    // Starts the new index (once); false when that fails.
    bool startIndex();
    // Copies the index's stream from the scratch file to position (after
    // its two lengths); false when that fails (reported; the update is closed).
    bool copyScratch(uint64_t position);
    // Adds the records not yet in the new index whose names are below name
    // (nullptr: all of them), in the index's order.
    void addSettledRecords(const char* below);
    void commitToReader();

    ArchiveReader& target_;
    Reporter reporter_;
    std::string path_;      // as the reader names it, for the reports
    std::string realPath_;  // the file itself, through symbolic links
    uint32_t family_ = 0;
    platform::File file_;
    bool open_ = false;
    bool touched_ = false;        // a write has been attempted
    bool interrupted_ = false;    // closed by stopIfInterrupted, the archive put back
    bool appendAtEnd_ = false;
    uint64_t size_ = 0;           // the current end of the file
    uint64_t oldIndexStart_ = 0;  // where the index named by the header starts
    uint32_t countBias_ = 0;      // the header's, kept by version-2 indexes
    std::unique_ptr<FreeSpaceIndex> freeSpace_;  // built at the first placement
    std::map<uint32_t, ArchiveEntry> replaced_;  // table position -> new record
    std::map<std::string, ArchiveEntry> added_;  // names not in the table, in name order
    // The new index, built as its records become final.
    std::unique_ptr<IndexBuilder> index_;
    size_t settledTable_ = 0;        // table positions below this are in index_
    std::string settledName_;        // added names below this are in index_
    bool settledOutOfOrder_ = false;  // a name below settledName_ changed: build the index again
    std::vector<uint64_t> indexSpans_;  // sorted spans for the index's place, prepared while it deflates
    // A large version-2 index's stream while it is deflated: a temporary
    // file beside the archive, removed at the end.
    std::unique_ptr<platform::ReplacementFile> scratch_;
    uint64_t scratchLength_ = 0;
    int scratchError_ = 0;  // a write into it failed
    bool keepOnly_ = false;
    std::vector<uint32_t> kept_;
    std::vector<uint8_t> encoded_;
    // The journal and what it covers.
    uint64_t oldSize_ = 0;  // the length of the file before the update
    UpdateJournal journal_;
    platform::ReadGate gate_;
    std::map<uint64_t, uint64_t> saved_;  // start -> end of the ranges whose old bytes are saved
    std::vector<PendingWrite> pending_;
    std::vector<uint8_t> pendingBytes_;
    uint64_t pendingLow_ = 0;   // the batch's writes lie in [pendingLow_, pendingHigh_)
    uint64_t pendingHigh_ = 0;
};
