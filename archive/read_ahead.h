// Reading entries ahead of their use. The caller names the entries it will
// want, in order, and then takes them one by one in that order; meanwhile the
// workers of a pool read, decipher and decompress the next few. What a read
// reports is held back and handed to the caller's reporter when the caller
// takes that entry, so the reports come from the calling thread in the order
// of the entries, exactly as if the reads were done there one after another.
//
// Memory stays bounded: at most `entries` reads are ahead of the caller, and
// together they hold at most `bytes` of data (a single larger entry is read
// only when nothing else is waiting). With a pool of no workers nothing is
// read ahead: each entry is read when it is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/kept_report.h"
#include "archive/reporter.h"
#include "pipeline/ordered_window.h"
#include "pipeline/work_pool.h"

namespace varnol {

struct ReadAheadLimits {
    size_t entries = 64;
    uint64_t bytes = uint64_t{64} << 20;
};

class ReadAhead {
public:
    // entries: pointers into the reader's table (or records of its archives),
    // to be taken in this order. The reader and the pool outlive this object;
    // the reader is not changed while it lives.
    ReadAhead(const ArchiveReader& reader, std::vector<const TableEntry*> entries, WorkPool& pool,
              ReadAheadLimits limits = ReadAheadLimits());
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // Waits for the reads under way; nothing else is read.
    ~ReadAhead();

    // The most bytes the entries read ahead counted at any time (their real
    // and stored lengths).
    uint64_t mostBytesWaiting() const;

    // Entries not yet taken or skipped.
    size_t remaining() const { return window_.remaining(); }

    // The next entry: its data into out (whose old buffer this object may
    // keep), and what its read reported to reporter, now. False when it
    // could not be read (out.length is then 0), as ArchiveReader::readEntry.
    bool take(EntryBuffer& out, const Reporter& reporter);
    // The same, holding back what its read reported until tellHeld hands it
    // to a reporter or dropHeld drops it (the next take drops it too).
    bool takeHeld(EntryBuffer& out);
    void tellHeld(const Reporter& reporter);
    void dropHeld() { held_.clear(); }
    // The next entry is not wanted: it is not read if its read has not
    // started, and what its read reported is dropped.
    void skip();

private:
    // What the read of one entry left, kept until the entry is taken.
    struct Slot {
        bool read = false;  // the read succeeded
        EntryBuffer buffer;
        std::vector<uint8_t> stored;
        std::vector<KeptReport> reports;  // what its read reported, held back
    };

    void read(size_t position, Slot& slot);  // on whichever thread the window runs it

    const ArchiveReader& reader_;
    const std::vector<const TableEntry*> entries_;
    const ReadAheadLimits limits_;
    std::vector<Slot> slots_;
    OrderedWindow window_;

    std::vector<KeptReport> held_;  // the calling thread's: the reports of the entry last taken
};

}  // namespace varnol
