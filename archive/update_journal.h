// The rollback journal of an in-place update. Before a byte of the archive
// is overwritten, its old value goes into a journal file beside the archive
// (beside the file itself, through symbolic links: the archive's real name
// followed by "-journal"), and the journal reaches the disk first. The update
// removes the journal once the archive is complete and flushed. Whoever finds
// a journal puts the old bytes back and cuts the archive to its old length:
// the archive is then exactly what it was before the update.
//
// A journal is applied only to the file and the state it was written for.
// The archive is seen in blocks of 512 bytes (the last one inside the old
// length may be shorter). Old bytes are saved in whole blocks, and for every
// write inside the old length the journal holds the checksum of each block
// it changes, as the block is after that write, flushed before the write is
// made. After a crash, whatever part of the unflushed writes reached the
// disk, every saved block holds its old bytes or one of the states the update
// gave it; the file is the same file (its identity), no shorter than before
// and no longer than the update made it; and the first and the last block of
// the old length, where the update did not save them, are as they were. A
// journal whose check fails is refused and nothing is touched.
//
// The journal: a 44-byte header (the magic "VJOURNL2", the old length as 8
// bytes, the file's identity as two 8-byte numbers, the checksums of the
// first and the last block of the old length, then the CRC-32 of those 40
// bytes), then records of a 20-byte head (a position as 8 bytes, a length
// and a kind as 4 bytes each, then the CRC-32 of these 16 bytes and what
// follows) and their bytes:
//   kind 1, old bytes: the length bytes the archive held at the position;
//   kind 2, new blocks: for the blocks from the position over length bytes,
//           the CRC-32 of each block after one write (4 bytes a block);
//   kind 3, new length: the position is the archive's length after the
//           update; no bytes follow.
// A record that is cut short or whose checksum does not match ends the
// journal: the writes it would cover never started. A journal whose header is
// torn was written before any change, and is only removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/reporter.h"
#include "platform/file.h"
#include "platform/read_gate.h"

namespace varnol {

// The journal of the archive whose real name is realPath.
std::string journalPathOf(const std::string& realPath);

// The blocks in which the journal sees the archive.
constexpr uint64_t kJournalBlock = 512;

class UpdateJournal {
public:
    // Creates the journal of the archive (replacing any other file of that
    // name) and makes its header durable: the identity and the old length of
    // archive, open at realPath. False with the error number in error;
    // created tells whether the file was made.
    bool begin(const std::string& realPath, const platform::File& archive, uint64_t oldLength, int& error,
               bool& created);
    bool isOpen() const { return file_.isOpen(); }

    // Appends the bytes the archive holds at [position, position + length)
    // as records (not yet flushed).
    bool save(const platform::File& archive, uint64_t position, uint64_t length, int& error);
    // Appends the checksums of the blocks that a write of length bytes at
    // position changes inside the old length, as they are after it. before
    // gives a block's bytes (start, length, into) as they are before this
    // write; the blocks after it are handed to after (start, bytes, length).
    using BlockRead = std::function<bool(uint64_t start, size_t length, uint8_t* into)>;
    using BlockWritten = std::function<void(uint64_t start, const uint8_t* bytes, size_t length)>;
    bool recordWrite(uint64_t position, const uint8_t* bytes, size_t length, const BlockRead& before,
                     const BlockWritten& after, int& error);
    // Appends the archive's length after the update.
    bool recordNewLength(uint64_t length, int& error);
    // Makes the records appended so far durable.
    bool flush(int& error);
    // Closes the journal (a write-type operation) and then removes it, with
    // the removal made durable.
    bool closeAndRemove(int& error);
    // Closes the journal without a word; the file stays for the rollback.
    void drop();

private:
    bool append(uint64_t position, uint32_t length, uint32_t kind, const uint8_t* bytes, size_t count, int& error);
    bool writeOut(int& error);

    platform::File file_;
    std::string path_;
    uint64_t oldLength_ = 0;
    uint64_t end_ = 0;
    std::vector<uint8_t> buffer_;  // records not yet written to the file
    std::vector<uint8_t> block_;
    std::vector<uint8_t> sums_;
};

// How rollBackArchive ended.
enum class RollBack {
    done,      // put back and the journal removed, or there was no journal
    mismatch,  // the journal belongs to another file or another state of it: nothing touched
    failed,    // the error number says why
};

// Puts the archive (its real name) back as its journal says and removes the
// journal, after checking that the journal belongs to it.
RollBack rollBackArchive(const std::string& realPath, int& error);

// What every program does before it reads or updates an archive: a journal
// left beside it by an interrupted update is rolled back first, under the
// archive's update lock (taken here unless holdsUpdateLock) and with the
// read gate held exclusively; that is reported in one line
// (journalRolledBack), and the scratch files the update left go. Then the
// gate is taken shared into gate, to be held while the header and the index
// are read (an archive that does not exist leaves it free). False when a
// journal is there but cannot be rolled back (reported: journalRefused, or
// journalMismatch for one that belongs elsewhere).
bool settleArchive(const char* path, bool holdsUpdateLock, platform::ReadGate& gate, const Reporter& reporter);

}  // namespace varnol
