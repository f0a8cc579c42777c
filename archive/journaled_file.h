// The archive's file while an in-place update changes it, and the protocol
// that lets the update stop anywhere. Between the first write and the end of
// commit the file is not a valid archive: a journal (archive/update_journal.h)
// holds every byte it overwrites, and an update that stops puts the archive
// back from it. Writes inside the old length wait in a bounded batch, whose
// old bytes go into the journal with one flush before the batch is written;
// writes beyond the old end need nothing saved. Readers are kept out (the
// read gate) from the first write until the journal is gone.
//
// A call that returns false has stopped the update: its failure is reported
// (an interrupt is the caller's to tell), and rollBack must follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/reporter.h"
#include "archive/update_journal.h"
#include "platform/file.h"
#include "platform/read_gate.h"

namespace varnol {

class JournaledFile {
public:
    explicit JournaledFile(const Reporter& reporter) : reporter_(reporter) {}
    JournaledFile(const JournaledFile&) = delete;
    JournaledFile& operator=(const JournaledFile&) = delete;
    // A file still open is rolled back.
    ~JournaledFile();

    // Opens the archive at path (as the reader names it; the journal and the
    // gate are the real file's) for reading and writing. False when it cannot
    // be opened or measured (reported).
    bool begin(const std::string& path);
    // Reads the file as it is now (before the first write: as it was).
    bool read(uint64_t position, void* into, size_t length) const { return file_.readAt(position, into, length); }
    int lastError() const { return file_.lastError(); }
    // Where the file ends, with the writes made so far.
    uint64_t end() const { return end_; }

    // Writes length bytes at position: at once beyond the old length, else
    // through the batch. Asks the interrupt check first.
    bool write(uint64_t position, const void* bytes, size_t length);
    // Writes the batch now and lets go of its memory.
    bool writeBatch();
    // The last write, the one that makes the new state valid, then the
    // commit: the new length is journaled before it, the batch goes out, the
    // file is flushed and closed, and the journal removed. An interrupt
    // before the journal goes still puts the archive back.
    bool commit(uint64_t position, const void* bytes, size_t length);
    // Closes the file; when anything was written the archive is put back as
    // it was and that is reported (after an interrupt, only when it fails).
    void rollBack();

    // True, and the update marked as interrupted, when the reporter says the
    // program is interrupted.
    bool interruptedNow();
    // True when the update was interrupted and the archive is (or, before
    // rollBack, will be) as it was before.
    bool interrupted() const { return interrupted_; }

private:
    // A write inside the old length that waits for its old bytes to be saved.
    struct PendingWrite {
        uint64_t position;
        size_t offset;  // in pendingBytes_
        size_t length;
    };

    // A report about the archive; the journal's kinds name the journal too.
    void reportWithJournal(ReportKind kind, int error = 0) const;
    // Reports the failure; always false.
    bool fail(int error);
    // The checks before every write: the interrupt, then the journal's start.
    bool prepareToWrite();
    bool startJournal();
    bool writeAtOnce(uint64_t position, const void* bytes, size_t length);
    bool writeAlone(uint64_t position, const void* bytes, size_t length);
    bool addToBatch(uint64_t position, const void* bytes, size_t length);
    // Saves the old bytes of [position, end) inside the old length that are
    // not saved yet.
    bool saveOldBytes(uint64_t position, uint64_t end);
    bool saveGaps(uint64_t position, uint64_t end);
    void markSaved(uint64_t position, uint64_t end);
    // Records in the journal what the writes make of the blocks they change.
    bool recordWrites(const PendingWrite* writes, size_t count, const uint8_t* bytes);
    // Saves the old bytes of the batch, flushes the journal, then writes it.
    bool writePending();

    Reporter reporter_;
    std::string path_;      // as the reader names it, for the reports
    std::string realPath_;  // the file itself, through symbolic links
    platform::File file_;
    bool open_ = false;
    bool touched_ = false;      // a write has been attempted
    bool interrupted_ = false;  // stopped by the interrupt check
    uint64_t oldLength_ = 0;    // the length of the file before the update
    uint64_t end_ = 0;          // the current end of the file
    UpdateJournal journal_;
    platform::ReadGate gate_;
    std::map<uint64_t, uint64_t> saved_;  // start -> end of the ranges whose old bytes are saved
    std::vector<PendingWrite> pending_;
    std::vector<uint8_t> pendingBytes_;
    uint64_t pendingLow_ = 0;  // the batch's writes lie in [pendingLow_, pendingHigh_)
    uint64_t pendingHigh_ = 0;
};

}  // namespace varnol
