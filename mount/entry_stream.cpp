/*
 * Inflates one entry piece by piece so that any range of it can be read without holding it whole
 * in inflated form. read goes on from the place reached so far, inflating and dropping what lies
 * before the wanted position, and starts over when that position is behind. feed supplies the
 * stored bytes, straight from the source or from a deciphered copy. All calls change the same zlib
 * state without a lock, so calls on one stream must not overlap.
 */
#include "mount/entry_stream.h"

#include <algorithm>

#include "archive/archive_reader.h"
#include "archive/grf_format.h"
#include "codecs/cipher.h"

namespace varnol::mount {
namespace {

constexpr size_t kInputPiece = size_t{256} << 10;

}  // namespace

EntryStream::EntryStream(const TableEntry& entry, int32_t version) : entry_(entry), version_(version) {
    enciphered_ = isEnciphered(entry, version);
    storedLength_ = enciphered_ ? entry.alignedLength : storedInputLength(entry, version);
}

EntryStream::~EntryStream() {
    // started_ is true only between a successful inflateInit and its inflateEnd, so the zlib state
    // is freed exactly once.
    if (started_) inflateEnd(&stream_);
}

bool EntryStream::streams(int32_t version) { return version != kPakVersion && version != kHeaderlessVersion; }

bool EntryStream::restart(const ByteSource& source) {
    if (started_) {
        inflateEnd(&stream_);
        started_ = false;
        ++restarts_;
    }
    if (checkStoredPlace(entry_, version_, source.size) != StoredPlace::ok) return false;
    // The cleared state has no input, so the first inflateInto begins by calling feed.
    stream_ = z_stream{};
    if (inflateInit(&stream_) != Z_OK) return false;
    started_ = true;
    produced_ = 0;
    storedUsed_ = 0;
    // An enciphered entry is read and deciphered whole, once; the copy is kept, so later restarts
    // only inflate again.
    if (enciphered_ && deciphered_.empty() && storedLength_ > 0) {
        deciphered_.resize(storedLength_);
        if (!readSource(source, entry_.offset, deciphered_.data(), deciphered_.size())) {
            deciphered_.clear();
            return false;
        }
        const int digits = entryCipherCycle(entry_, version_);
        decryptEntryData(deciphered_.data(), deciphered_.size(), digits == 0, digits);
    }
    return true;
}

bool EntryStream::feed(const ByteSource& source) {
    if (storedUsed_ >= storedLength_) return false;
    // The last piece is shorter: 600000 stored bytes come as 262144, 262144 and 75712.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kInputPiece, storedLength_ - storedUsed_));
    if (enciphered_) {
        stream_.next_in = deciphered_.data() + storedUsed_;
    } else {
        // zlib reads from this buffer until avail_in is 0, and feed is called only then, so no
        // unread input is overwritten.
        input_.resize(kInputPiece);
        if (!readSource(source, entry_.offset + storedUsed_, input_.data(), piece)) return false;
        stream_.next_in = input_.data();
    }
    stream_.avail_in = static_cast<uInt>(piece);
    storedUsed_ += piece;
    return true;
}

int64_t EntryStream::inflateInto(const ByteSource& source, uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        if (stream_.avail_in == 0 && !feed(source)) return -1;
        uint8_t* target = out;
        size_t room = length - done;
        // A null out means skipping: the bytes are inflated into a scratch buffer, one piece at a
        // time, and overwritten.
        if (out == nullptr) {
            dropped_.resize(kInputPiece);
            target = dropped_.data();
            room = std::min(room, dropped_.size());
        } else {
            target = out + done;
        }
        stream_.next_out = target;
        stream_.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream_, Z_NO_FLUSH);
        const size_t got = room - stream_.avail_out;
        done += got;
        produced_ += got;
        // The stream may end only at the entry's full length and with the request filled. If it
        // ends at 90 bytes where the table says 100, the read fails.
        if (result == Z_STREAM_END) return produced_ == entry_.realLength && done == length ? int64_t(done) : -1;
        // Z_BUF_ERROR with no input left only means that zlib needs more; the next round feeds it.
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream_.avail_in == 0)) return -1;
    }
    return static_cast<int64_t>(done);
}

int64_t EntryStream::read(const ByteSource& source, uint64_t position, uint8_t* out, size_t length) {
    if (position >= entry_.realLength) return 0;
    // Cut to the entry's end: 300 bytes asked for at 900 of 1000 become 100.
    length = static_cast<size_t>(std::min<uint64_t>(length, entry_.realLength - position));
    if (!started_ || position < produced_) {
        if (!restart(source)) return -1;
    }
    int64_t got = 0;
    // With 2000 bytes produced and position 5000, 3000 are dropped first.
    if (position > produced_) got = inflateInto(source, nullptr, position - produced_);
    if (got >= 0) got = inflateInto(source, out, length);
    if (got < 0) {
        // A failed stream cannot be continued, so it is closed and the next read restarts from the
        // beginning.
        if (started_) inflateEnd(&stream_);
        started_ = false;
    }
    return got;
}

}  // namespace varnol::mount
