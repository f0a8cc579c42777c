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

void IndexInflate::run() {
    // uncompress()'s loop, with the output handed out a step at a time and
    // the input read a piece at a time.
    z_stream stream{};
    bool inflated = false;
    if (input_ && inflateInit(&stream) == Z_OK) {
        uint64_t read = 0;
        size_t given = 0;  // output room handed to zlib so far
        int result = Z_OK;
        for (;;) {
            if (stream.avail_in == 0 && read < compressedLength_) {
                const size_t now = static_cast<size_t>(std::min<uint64_t>(kInputPiece, compressedLength_ - read));
                if (!readSource(source_, start_ + read, input_.get(), now)) break;
                read += now;
                stream.next_in = input_.get();
                stream.avail_in = static_cast<uInt>(now);
            }
            if (stream.avail_out == 0 && given < rawLength_) {
                const size_t now = std::min(kOutputStep, rawLength_ - given);
                stream.next_out = out_ + given;
                stream.avail_out = static_cast<uInt>(now);
                given += now;
            }
            // With no room left, zlib still takes the end of the stream.
            uint8_t spare = 0;
            const bool full = stream.avail_out == 0;
            if (full) {
                stream.next_out = &spare;
                stream.avail_out = 1;
            }
            result = inflate(&stream, Z_NO_FLUSH);
            if (full && stream.avail_out == 0) result = Z_BUF_ERROR;  // more than the raw length
            if (full) stream.avail_out = 0;
            const size_t produced = given - stream.avail_out;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (produced != produced_) {
                    produced_ = produced;
                    changed_.notify_all();
                }
                if (stop_) break;
            }
            if (result != Z_OK) break;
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
