#include "archive/piece_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "pipeline/shared_loop.h"
#include "platform/hints.h"

namespace varnol {

namespace {

constexpr size_t kWindow = size_t{1} << 15;  // deflate's reach back: 32 KiB

struct Piece {
    size_t start = 0;
    size_t length = 0;
    std::vector<uint8_t> out;  // raw deflate data
    uLong adler = 0;
    bool ok = false;
};

// Feeds zlib at most this much at a time (its counters are 32-bit).
constexpr size_t kFeed = size_t{1} << 30;
// An input that goes back to the system is fed this much at a time: deflate
// copies what it takes into its own window, so once a step is taken its
// pages can go, but for the last 32 KiB of the piece, which the next piece
// reads as its dictionary.
constexpr size_t kReleaseFeed = size_t{256} << 10;

// Hands back the whole pages of the piece's bytes (at bytes) that deflate
// has taken, fed bytes from the start, keeping the 32 KiB at its end.
void releaseTaken(uint8_t* bytes, const Piece& piece, size_t fed) {
    if (piece.length <= kWindow) return;
    platform::releasePages(bytes, std::min(fed, piece.length - kWindow));
}

// Deflates the piece's bytes (at bytes) as raw deflate data primed with the
// dictionary (the up to 32 KiB before them). releasable is bytes when their
// pages may go back as they are taken, else null.
bool deflatePiece(const uint8_t* dictionary, size_t dictionaryLength, const uint8_t* bytes, uint8_t* releasable,
                  Piece& piece, bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    bool ok = true;
    try {
        if (dictionaryLength > 0) {
            ok = deflateSetDictionary(&stream, dictionary, static_cast<uInt>(dictionaryLength)) == Z_OK;
        }
        // Room for what deflate may make of the piece, plus the flush marker,
        // grown should zlib need more all the same. Left unfilled: only the
        // pages deflate writes are touched, and what it made is then copied
        // into a part of its own length (deflate's bound is far above what
        // most pieces take).
        size_t room = deflateBound(&stream, static_cast<uLong>(std::min(piece.length, kFeed))) + 64;
        std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
        size_t produced = 0;
        size_t fed = 0;
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        const size_t feed = releasable == nullptr ? kFeed : kReleaseFeed;
        piece.adler = adler32_z(0, nullptr, 0);
        while (ok) {
            const size_t now = std::min(piece.length - fed, feed);
            stream.next_in = const_cast<Bytef*>(bytes + fed);
            stream.avail_in = static_cast<uInt>(now);
            const bool final = fed + now == piece.length;
            int result = Z_OK;
            do {
                if (produced == room) {
                    std::unique_ptr<uint8_t[]> larger(new uint8_t[room * 2]);
                    std::memcpy(larger.get(), out.get(), produced);
                    out = std::move(larger);
                    room *= 2;
                }
                const size_t space = std::min(room - produced, kFeed);
                stream.next_out = out.get() + produced;
                stream.avail_out = static_cast<uInt>(space);
                result = deflate(&stream, final ? flush : Z_NO_FLUSH);
                produced += space - stream.avail_out;
                if (result == Z_STREAM_ERROR) ok = false;
            } while (ok && (stream.avail_out == 0 || stream.avail_in != 0));
            piece.adler = adler32_z(piece.adler, bytes + fed, now);
            fed += now;
            if (releasable != nullptr) releaseTaken(releasable, piece, fed);
            if (final) {
                if (last && result != Z_STREAM_END) ok = false;
                break;
            }
        }
        piece.out.assign(out.get(), out.get() + produced);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    deflateEnd(&stream);
    return ok;
}

bool deflatePiece(const uint8_t* data, uint8_t* releasable, Piece& piece, bool last) {
    const size_t reach = std::min(piece.start, kWindow);
    return deflatePiece(data + piece.start - reach, reach, data + piece.start,
                        releasable == nullptr ? nullptr : releasable + piece.start, piece, last);
}

// The zlib stream of the pieces in parts: the header zlib writes at its
// default level with a 32 KiB window, each piece's bytes (moved out of it),
// the Adler-32 of all of them.
void pieceParts(std::vector<Piece>& pieces, std::vector<std::vector<uint8_t>>& parts) {
    parts.reserve(pieces.size() + 2);
    parts.push_back({0x78, 0x9C});
    uLong adler = 0;
    bool first = true;
    for (auto& piece : pieces) {
        parts.push_back(std::move(piece.out));
        adler = first ? piece.adler : adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.length));
        first = false;
    }
    std::vector<uint8_t> check;
    for (int shift = 24; shift >= 0; shift -= 8) check.push_back(static_cast<uint8_t>(adler >> shift));
    parts.push_back(std::move(check));
}

// The stream compress() makes of length bytes; false when zlib fails.
bool compressWhole(const uint8_t* data, size_t length, std::vector<uint8_t>& stream) {
    uLongf bound = compressBound(static_cast<uLong>(length));
    stream.resize(bound);
    if (compress(stream.data(), &bound, data, static_cast<uLong>(length)) != Z_OK) {
        stream.clear();
        return false;
    }
    stream.resize(bound);
    return true;
}

// Hands back the input's pages below the first piece not done yet (less the
// 32 KiB it reads before its start), as pieces are done in any order. Does
// nothing for an input that is kept.
class InputRelease {
public:
    InputRelease(uint8_t* data, size_t length, const std::vector<Piece>& pieces)
        : data_(data), length_(length), pieces_(pieces), done_(data == nullptr ? 0 : pieces.size(), false) {}

    void pieceDone(size_t i) {
        if (data_ == nullptr) return;
        std::lock_guard<std::mutex> lock(mutex_);
        done_[i] = true;
        const size_t before = firstOpen_;
        while (firstOpen_ < done_.size() && done_[firstOpen_]) ++firstOpen_;
        if (firstOpen_ == before) return;
        size_t end = length_;
        if (firstOpen_ < pieces_.size()) {
            const size_t start = pieces_[firstOpen_].start;
            end = start - std::min(start, kWindow);
        }
        // From the very start each time: a page cut by the last end is whole now.
        platform::releasePages(data_, end);
    }

private:
    uint8_t* data_;
    size_t length_;
    const std::vector<Piece>& pieces_;
    std::vector<bool> done_;
    size_t firstOpen_ = 0;  // every piece before it is done
    std::mutex mutex_;
};

// The stream in parts; releasable is the input when its pages may go back
// as it is deflated, else null.
bool deflatePieces(const uint8_t* data, uint8_t* releasable, size_t length,
                   std::vector<std::vector<uint8_t>>& parts, size_t pieceLength, unsigned threads) {
    parts.clear();
    try {
        if (pieceLength == 0) pieceLength = kDeflatePieceLength;
        // One piece: the very stream compress() makes.
        if (length <= pieceLength) {
            parts.emplace_back();
            const bool ok = compressWhole(data, length, parts.back());
            if (releasable != nullptr) platform::releasePages(releasable, length);
            if (ok) return true;
            parts.clear();
            return false;
        }

        std::vector<Piece> pieces((length + pieceLength - 1) / pieceLength);
        for (size_t i = 0; i < pieces.size(); ++i) {
            pieces[i].start = i * pieceLength;
            pieces[i].length = std::min(pieceLength, length - pieces[i].start);
        }
        InputRelease release(releasable, length, pieces);
        forEachShared(pieces.size(), threads, [&](size_t i) {
            pieces[i].ok = deflatePiece(data, releasable, pieces[i], i + 1 == pieces.size());
            release.pieceDone(i);
        });

        for (const Piece& piece : pieces) {
            if (!piece.ok) return false;
        }
        pieceParts(pieces, parts);
        return true;
    } catch (const std::bad_alloc&) {
        parts.clear();
        return false;
    }
}

}  // namespace

bool deflateInParts(const uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>& parts,
                    size_t pieceLength, unsigned threads) {
    return deflatePieces(data, nullptr, length, parts, pieceLength, threads);
}

bool deflateInPartsReleasing(uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>& parts,
                             size_t pieceLength, unsigned threads) {
    return deflatePieces(data, data, length, parts, pieceLength, threads);
}

}  // namespace varnol
