// Updating an archive in place. The archive is the one archive of a reader.
// The update plans: data goes into the first large enough gap, else to the
// end of the file (a version-1 archive first reuses its old index's place),
// and the new table (archive/new_table.h) says what the new index holds. The
// file it changes through (archive/journaled_file.h) owns the commit
// protocol: between the first data write and the end of finishUpdate the
// file is not a valid archive, and an update that stops is put back.
//
// The reader's table changes only once finishUpdate has written and closed
// the file: until then (and after any failure) the reader still describes
// what the file's old index holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/archive_reader.h"
#include "archive/reporter.h"
#include "archive/update_journal.h"

namespace varnol {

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
    // the reader's table, in this order, and no others (nor what is placed
    // afterwards).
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
    // What one update from openForUpdate to its close holds.
    struct Session;
    // The new index as it is finished.
    struct BuiltIndex;

    // Reports the failure and abandons the update; always false.
    bool fail(int error);
    // Abandons the update after a failure the file reported; always false.
    bool stop();
    bool readHeader();
    bool checkEntriesAgainstIndex(uint64_t indexEnd) const;
    bool encode(const char* name, const uint8_t* data, uint32_t length, uint32_t& compressedLength,
                uint32_t& alignedLength);
    // Where data of alignedLength bytes goes; false when it fits nowhere
    // (reported; the update is closed).
    bool placeData(const char* name, uint32_t alignedLength, uint64_t& position);
    bool recordPlaced(const ArchiveEntry& record);
    // The spans of the new index's file entries, in its order.
    std::vector<uint64_t> finalSpans() const;
    // Where data of size bytes goes: the first large enough gap, or 0.
    uint32_t findFreeSpace(uint32_t size);
    // The same for the new index, the last request of the update.
    uint32_t findIndexSpace(uint32_t size) const;
    // Starts the new index (once); false when that fails.
    bool startIndex();
    // Sends a large version-2 index's stream to the scratch file.
    void spillToScratch();
    // Adds the records not yet in the new index whose names are below below
    // (nullptr: all of them), in the index's order.
    void addRecords(const char* below);
    // Adds the last records, sorting the spans for the index's place beside
    // them when there is no free space to ask; throws bad_alloc.
    void addLastRecords();
    // The spans of the new index, sorted; false without the memory.
    bool sortIndexSpans();
    // Builds the whole new index; false when that fails (reported; the
    // update is closed).
    bool buildIndex(BuiltIndex& index);
    // Where the new index goes; false when beyond the header's reach.
    bool placeIndex(const BuiltIndex& index, uint64_t& position);
    uint64_t version1IndexPlace(uint64_t length) const;
    // Copies the index's stream from the scratch file to position (after
    // its two lengths); false when that fails (reported; the update is closed).
    bool copyScratch(uint64_t position);
    // Writes the index, then the header as the last write, and commits.
    bool writeIndexAndCommit(const BuiltIndex& index, uint64_t position);

    ArchiveReader& target_;
    Reporter reporter_;
    bool interrupted_ = false;          // the last update was closed by an interrupt, the archive put back
    std::unique_ptr<Session> session_;  // while an update is open
};

}  // namespace varnol
