// The rollback journal of an in-place update. Before a byte of the archive
// is overwritten, its old value goes into a journal file beside the archive
// (the archive's name followed by "-journal"), and the journal reaches the
// disk first. The update removes the journal once the archive is complete
// and flushed. Whoever finds a journal puts the old bytes back and cuts the
// archive to its old length: the archive is then exactly what it was before
// the update.
//
// The journal: a 20-byte header (the magic "VJOURNAL", the archive's old
// length as 8 bytes, the CRC-32 of those 16 bytes), then records: the
// position (8 bytes), the length (4 bytes), the CRC-32 of these 12 bytes and
// the old bytes, then the old bytes. A record that is cut short or whose
// checksum does not match ends the journal: the writes it would cover never
// started. A journal whose header is damaged was written before any change,
// and is only removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/reporter.h"
#include "platform/file.h"
#include "platform/read_gate.h"

// The journal of the archive at path.
std::string journalPathOf(const std::string& archivePath);

class UpdateJournal {
public:
    // Creates the journal of the archive (replacing any other file of that
    // name) and makes its header durable. False with the error number in
    // error; created tells whether the file was made.
    bool begin(const std::string& archivePath, uint64_t oldLength, int& error, bool& created);
    bool isOpen() const { return file_.isOpen(); }

    // Appends the bytes the archive holds at [position, position + length)
    // as records (not yet flushed).
    bool save(const platform::File& archive, uint64_t position, uint64_t length, int& error);
    // Makes the records appended so far durable.
    bool flush(int& error);
    // Closes the journal (a write-type operation) and then removes it.
    bool closeAndRemove(int& error);
    // Closes the journal without a word; the file stays for the rollback.
    void drop() { file_ = platform::File(); }

private:
    platform::File file_;
    std::string path_;
    uint64_t end_ = 0;
    std::vector<uint8_t> record_;
};

// Puts the archive back as its journal says and removes the journal. True
// when that is done, or when there is no journal; else false with the error
// number in error.
bool rollBackArchive(const std::string& archivePath, int& error);

// What every program does before it reads or updates an archive: a journal
// left beside it by an interrupted update is rolled back first, under the
// archive's update lock (taken here unless holdsUpdateLock) and with the
// read gate held exclusively; that is reported in one line
// (journalRolledBack). Then the gate is taken shared into gate, to be held
// while the header and the index are read (an archive that does not exist
// leaves it free). False when a journal is there but cannot be rolled back
// (reported: journalRefused).
bool settleArchive(const char* path, bool holdsUpdateLock, platform::ReadGate& gate, const Reporter& reporter);
