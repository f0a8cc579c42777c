// The inflate of a version-2 index on a thread of a pool, for a loader that
// walks the records already inflated while the rest is still coming. The
// compressed bytes are read from the source a piece at a time, so they are
// never held whole. Its outcome is uncompress()'s: the index inflates when
// its zlib stream ends having given exactly the raw length, whatever follows
// the stream.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "archive/byte_source.h"
#include "pipeline/work_pool.h"

namespace varnol {

class IndexInflate {
public:
    // The stream lies at [start, start + compressedLength) of the source; out
    // has room for rawLength bytes. Both outlive this object.
    IndexInflate(const ByteSource& source, uint64_t start, uint64_t compressedLength, uint8_t* out, size_t rawLength);
    IndexInflate(const IndexInflate&) = delete;
    IndexInflate& operator=(const IndexInflate&) = delete;
    // Stops an inflate still under way and waits for it.
    ~IndexInflate();

    // False when there is no memory for the pieces read.
    bool ready() const { return input_ != nullptr; }
    // Where the build has the fast inflater: reads the stream whole and
    // inflates it here, at once. True when the index inflated whole; false
    // (the build lacks it, no memory for the stream, or the stream is one it
    // finds fault with) leaves the outcome to start(), whose zlib decides.
    bool inflateAtOnce();
    // Starts the inflate on a worker of pool; with no workers it runs to its
    // end here, now.
    void start(WorkPool& pool);
    // Waits until at least wanted bytes are out or the inflate has ended;
    // returns the bytes out so far, which stay as they are from then on.
    size_t waitFor(size_t wanted);
    // Waits for the end: true when the index inflated whole.
    bool finish();

private:
    void run();
    // Makes the bytes out so far known to the waiting walk; true when the
    // inflate is asked to end early.
    bool publish(size_t produced);

    ByteSource source_;
    uint64_t start_;
    uint64_t compressedLength_;
    uint8_t* out_;
    size_t rawLength_;
    std::unique_ptr<uint8_t[]> input_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t produced_ = 0;   // bytes out, published
    bool started_ = false;
    bool ended_ = false;
    bool inflated_ = false;
    bool stop_ = false;     // asked to end early
};

}  // namespace varnol
