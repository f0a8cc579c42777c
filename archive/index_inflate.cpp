#include "archive/index_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>

#include "archive/entry_inflate.h"
#include "common/buffer_size.h"

namespace varnol {

namespace {

// Compressed bytes read at a time, and inflated bytes between two
// publications (a walk waiting for more is woken that often).
constexpr size_t kInputPiece = size_t{1} << 20;
constexpr size_t kOutputStep = size_t{1} << 20;

}  // namespace

IndexInflate::IndexInflate(const ByteSource& source, uint64_t start, uint64_t compressedLength, uint8_t* out,
                           size_t rawLength)
    : source_(source),
      start_(start),
      compressedLength_(compressedLength),
      out_(out),
      rawLength_(rawLength),
      input_(new (std::nothrow) uint8_t[kInputPiece]) {}

IndexInflate::~IndexInflate() {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.wait(lock, [this] { return !started_ || ended_; });
}

bool IndexInflate::inflateAtOnce() {
    if (!haveFastInflater()) return false;
    size_t size = 0;
    if (!bufferSize(compressedLength_, 1, 1, size)) return false;
    std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[size]);
    // Read once, front to back: no large pages asked for (where memory is
    // short the system would have to make room for them first).
    if (!stream) return false;
    const size_t length = static_cast<size_t>(compressedLength_);
    if (!readSource(source_, start_, stream.get(), length)) return false;
    return inflatedFast(out_, rawLength_, stream.get(), length);
}

void IndexInflate::start(WorkPool& pool) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
    }
    pool.submit([this] { run(); });
}

size_t IndexInflate::waitFor(size_t wanted) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || produced_ >= wanted; });
    return produced_;
}

bool IndexInflate::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
    return inflated_;
}

namespace {

// The stream's input, read a piece at a time, and its output room, handed
// out a step at a time.
class StreamFeed {
public:
    StreamFeed(const ByteSource& source, uint64_t start, uint64_t compressedLength, uint8_t* input, uint8_t* out,
               size_t rawLength)
        : source_(source),
          start_(start),
          compressedLength_(compressedLength),
          input_(input),
          out_(out),
          rawLength_(rawLength) {}

    // The next piece, where zlib has taken the last; false when it cannot
    // be read.
    bool giveInput(z_stream& stream) {
        if (stream.avail_in != 0 || read_ >= compressedLength_) return true;
        const size_t now = static_cast<size_t>(std::min<uint64_t>(kInputPiece, compressedLength_ - read_));
        if (!readSource(source_, start_ + read_, input_, now)) return false;
        read_ += now;
        stream.next_in = input_;
        stream.avail_in = static_cast<uInt>(now);
        return true;
    }

    // The next step of room, where zlib has filled the last.
    void giveRoom(z_stream& stream) {
        if (stream.avail_out != 0 || given_ >= rawLength_) return;
        const size_t now = std::min(kOutputStep, rawLength_ - given_);
        stream.next_out = out_ + given_;
        stream.avail_out = static_cast<uInt>(now);
        given_ += now;
    }

    // The bytes inflated so far.
    size_t produced(const z_stream& stream) const { return given_ - stream.avail_out; }

private:
    const ByteSource& source_;
    const uint64_t start_;
    const uint64_t compressedLength_;
    uint8_t* const input_;
    uint8_t* const out_;
    const size_t rawLength_;
    uint64_t read_ = 0;
    size_t given_ = 0;  // output room handed to zlib so far
};

// One inflate() call. With no room left, zlib still takes the end of the
// stream; anything more than the raw length is an error.
int inflateWithinRoom(z_stream& stream) {
    if (stream.avail_out != 0) return inflate(&stream, Z_NO_FLUSH);
    uint8_t spare = 0;
    stream.next_out = &spare;
    stream.avail_out = 1;
    int result = inflate(&stream, Z_NO_FLUSH);
    if (stream.avail_out == 0) result = Z_BUF_ERROR;
    stream.avail_out = 0;
    return result;
}

}  // namespace

bool IndexInflate::publish(size_t produced) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (produced != produced_) {
        produced_ = produced;
        changed_.notify_all();
    }
    return stop_;
}

void IndexInflate::run() {
    // uncompress()'s loop, with the output handed out a step at a time and
    // the input read a piece at a time.
    z_stream stream{};
    bool inflated = false;
    if (input_ && inflateInit(&stream) == Z_OK) {
        StreamFeed feed(source_, start_, compressedLength_, input_.get(), out_, rawLength_);
        int result = Z_OK;
        for (;;) {
            if (!feed.giveInput(stream)) break;
            feed.giveRoom(stream);
            result = inflateWithinRoom(stream);
            if (publish(feed.produced(stream)) || result != Z_OK) break;
        }
        inflated = result == Z_STREAM_END && stream.total_out == rawLength_;
        inflateEnd(&stream);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    inflated_ = inflated;
    ended_ = true;
    changed_.notify_all();
}

}  // namespace varnol
