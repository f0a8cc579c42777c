// Pieces shared by the benchmark programs: a seeded random source, and the
// plain reading, walking and deflating of a version-2 index that the floor
// programs do.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/bytes.h"

namespace varnol {

// splitmix64: small, fast, and the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough in [0, bound) for bounds far below 2^32.
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

private:
    uint64_t state_;
};

// A byte buffer that is never zero-filled: the floors do no work they need
// not do. resize keeps no contents; the buffer only grows.
class Bytes {
public:
    void resize(size_t length) {
        if (length > capacity_) {
            bytes_ = std::make_unique_for_overwrite<uint8_t[]>(length);
            capacity_ = length;
        }
        length_ = length;
    }
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return length_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
    size_t length_ = 0;
};

// Reads the 46-byte header and the compressed index of a version-2 archive
// (two lengths at 46 + index offset, then the zlib stream) and inflates it
// into raw. Reports on stderr and returns false when that fails.
inline bool readVersion2Index(const char* program, const char* path, Bytes& raw) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: can not open %s\n", program, path);
        return false;
    }
    uint8_t header[46];
    uint8_t sizes[8];
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header &&
              std::memcmp(header, "Master of Magic", 15) == 0 && (readLe32(header + 42) & 0xFF00) == 0x0200;
    if (!ok) {
        std::fprintf(stderr, "%s: %s is not a version-2 archive\n", program, path);
        std::fclose(file);
        return false;
    }
    ok = std::fseek(file, 46L + static_cast<long>(readLe32(header + 30)), SEEK_SET) == 0 &&
         std::fread(sizes, 1, sizeof sizes, file) == sizeof sizes;
    const uint32_t compressedLength = ok ? readLe32(sizes) : 0;
    const uint32_t rawLength = ok ? readLe32(sizes + 4) : 0;
    Bytes compressed;
    compressed.resize(compressedLength);
    raw.resize(rawLength);
    ok = ok && std::fread(compressed.data(), 1, compressedLength, file) == compressedLength;
    std::fclose(file);
    uLongf produced = rawLength;
    if (!ok || uncompress(raw.data(), &produced, compressed.data(), compressedLength) != Z_OK ||
        produced != rawLength) {
        std::fprintf(stderr, "%s: can not read or inflate the index of %s\n", program, path);
        return false;
    }
    return true;
}

// One file record of a version-2 index, as the floors walk it.
struct IndexRecord {
    const char* name;  // into the inflated index
    uint32_t alignedLength;
    uint32_t realLength;
    uint8_t flags;
    uint32_t offset;  // relative to the end of the 46-byte header
};

// The records of an inflated version-2 index, in index order; a damaged
// tail ends the walk.
inline std::vector<IndexRecord> indexRecordsOf(const Bytes& raw) {
    std::vector<IndexRecord> records;
    size_t position = 0;
    while (position < raw.size()) {
        const char* name = reinterpret_cast<const char*>(raw.data() + position);
        const void* end = std::memchr(name, '\0', raw.size() - position);
        if (end == nullptr) break;
        const size_t tail = static_cast<size_t>(static_cast<const char*>(end) - name) + 1;
        if (raw.size() - position - tail < 17) break;
        const uint8_t* fields = raw.data() + position + tail;
        records.push_back(
            IndexRecord{name, readLe32(fields + 4), readLe32(fields + 8), fields[12], readLe32(fields + 13)});
        position += tail + 17;
    }
    return records;
}

// Calls work(i, stored, data) for every i below count, on that many threads
// that take the next i as they come free; each thread has its own two
// buffers. Returns how many calls returned false.
template <typename Work>
int onThreads(size_t count, unsigned threads, Work work) {
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            Bytes stored;
            Bytes data;
            for (size_t i = next++; i < count; i = next++) {
                if (!work(i, stored, data)) ++failed;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    return failed.load();
}

// Reads a plain (flags 1) entry's stored bytes with one pread at descriptor
// and inflates them with zlib's uncompress into data; its real length goes
// to length. False when either fails or the length is not the record's.
inline bool readAndInflate(int descriptor, const IndexRecord& record, Bytes& stored, Bytes& data, uLongf& length) {
    stored.resize(record.alignedLength);
    data.resize(record.realLength + 1);
    length = record.realLength;
    return pread(descriptor, stored.data(), stored.size(), 46 + static_cast<off_t>(record.offset)) ==
               static_cast<ssize_t>(stored.size()) &&
           uncompress(data.data(), &length, stored.data(), record.alignedLength) == Z_OK &&
           length == record.realLength;
}

// Calls visit(name, fields) for each record of an inflated version-2 index,
// in index order; fields points at the 17 bytes behind the name's zero
// (compressed, aligned and real length, flags, offset). Returns the number of
// records, or -1 when a record is cut short.
template <typename Visit>
long walkVersion2Records(const Bytes& raw, Visit visit) {
    long count = 0;
    size_t position = 0;
    while (position < raw.size()) {
        const char* name = reinterpret_cast<const char*>(raw.data() + position);
        const void* end = std::memchr(name, '\0', raw.size() - position);
        if (end == nullptr) return -1;
        const size_t tail = static_cast<size_t>(static_cast<const char*>(end) - name) + 1;
        if (raw.size() - position - tail < 17) return -1;
        visit(name, raw.data() + position + tail);
        position += tail + 17;
        ++count;
    }
    return count;
}

// zlib's compress and uncompress at the default level, with one stream of
// each kind kept for the whole run (reset, not set up anew, for every call:
// the output is the same, and no allocation is repeated).
class ZlibStreams {
public:
    ZlibStreams() {
        ready_ = deflateInit(&deflater_, Z_DEFAULT_COMPRESSION) == Z_OK && inflateInit(&inflater_) == Z_OK;
    }
    ~ZlibStreams() {
        deflateEnd(&deflater_);
        inflateEnd(&inflater_);
    }
    ZlibStreams(const ZlibStreams&) = delete;
    ZlibStreams& operator=(const ZlibStreams&) = delete;

    // Deflates bytes and appends the result to out. False when zlib or the
    // write fails.
    bool deflateInto(FILE* out, const uint8_t* bytes, size_t length) {
        scratch_.resize(deflateBound(&deflater_, static_cast<uLong>(length)));
        if (!ready_ || deflateReset(&deflater_) != Z_OK) return false;
        deflater_.next_in = const_cast<Bytef*>(bytes);
        deflater_.avail_in = static_cast<uInt>(length);
        deflater_.next_out = scratch_.data();
        deflater_.avail_out = static_cast<uInt>(scratch_.size());
        if (deflate(&deflater_, Z_FINISH) != Z_STREAM_END) return false;
        const size_t produced = scratch_.size() - deflater_.avail_out;
        return std::fwrite(scratch_.data(), 1, produced, out) == produced;
    }

    // Inflates a zlib stream into exactly length bytes at out.
    bool inflateExactly(const uint8_t* stream, size_t streamLength, uint8_t* out, size_t length) {
        if (!ready_ || inflateReset(&inflater_) != Z_OK) return false;
        inflater_.next_in = const_cast<Bytef*>(stream);
        inflater_.avail_in = static_cast<uInt>(streamLength);
        inflater_.next_out = out;
        inflater_.avail_out = static_cast<uInt>(length);
        return inflate(&inflater_, Z_FINISH) == Z_STREAM_END && inflater_.avail_out == 0;
    }

private:
    z_stream deflater_{};
    z_stream inflater_{};
    bool ready_ = false;
    Bytes scratch_;
};

}  // namespace varnol
