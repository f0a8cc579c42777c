// An entry too large for the cache, read as one zlib stream that stays where
// the last read ended: a read that goes on from there continues it, one
// that starts further on inflates up to its start without keeping the
// bytes, and only a read before that position starts the stream again. The
// stored bytes are read at positions a piece at a time; enciphered ones are
// read and deciphered whole once. Not for several threads at once.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "archive/byte_source.h"
#include "archive/entry_table.h"

namespace varnol::mount {

class EntryStream {
public:
    EntryStream(const TableEntry& entry, int32_t version);
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;
    ~EntryStream();

    // Whether entries of that archive version are read this way (zlib ones).
    static bool streams(int32_t version);

    // Up to length bytes from position into out (fewer only at the entry's
    // end); -1 when the stored bytes cannot be read or do not inflate to the
    // entry's length.
    int64_t read(const ByteSource& source, uint64_t position, uint8_t* out, size_t length);

    uint64_t position() const { return produced_; }
    int restarts() const { return restarts_; }

private:
    bool restart(const ByteSource& source);
    bool feed(const ByteSource& source);
    // Inflates length bytes into out (nullptr: dropped).
    int64_t inflateInto(const ByteSource& source, uint8_t* out, size_t length);

    TableEntry entry_;
    int32_t version_;
    z_stream stream_{};
    bool started_ = false;
    bool enciphered_ = false;
    uint64_t produced_ = 0;
    uint64_t storedUsed_ = 0;  // stored bytes given to zlib
    uint64_t storedLength_ = 0;
    std::vector<uint8_t> input_;
    std::vector<uint8_t> deciphered_;
    std::vector<uint8_t> dropped_;
    int restarts_ = 0;
};

}  // namespace varnol::mount
