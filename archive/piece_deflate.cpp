#include "archive/piece_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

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

// Deflates the piece's bytes (at bytes) as raw deflate data primed with the
// dictionary (the up to 32 KiB before them).
bool deflatePiece(const uint8_t* dictionary, size_t dictionaryLength, const uint8_t* bytes, Piece& piece,
                  bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    bool ok = true;
    try {
        if (dictionaryLength > 0) {
            ok = deflateSetDictionary(&stream, dictionary, static_cast<uInt>(dictionaryLength)) == Z_OK;
        }
        // Room for what deflate may make of the piece, plus the flush marker;
        // grown should zlib need more all the same.
        piece.out.resize(deflateBound(&stream, static_cast<uLong>(std::min(piece.length, kFeed))) + 64);
        size_t produced = 0;
        size_t fed = 0;
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        while (ok) {
            const size_t now = std::min(piece.length - fed, kFeed);
            stream.next_in = const_cast<Bytef*>(bytes + fed);
            stream.avail_in = static_cast<uInt>(now);
            const bool final = fed + now == piece.length;
            int result = Z_OK;
            do {
                if (produced == piece.out.size()) piece.out.resize(piece.out.size() * 2);
                const size_t room = std::min(piece.out.size() - produced, kFeed);
                stream.next_out = piece.out.data() + produced;
                stream.avail_out = static_cast<uInt>(room);
                result = deflate(&stream, final ? flush : Z_NO_FLUSH);
                produced += room - stream.avail_out;
                if (result == Z_STREAM_ERROR) ok = false;
            } while (ok && (stream.avail_out == 0 || stream.avail_in != 0));
            fed += now;
            if (final) {
                if (last && result != Z_STREAM_END) ok = false;
                break;
            }
        }
        piece.out.resize(produced);
        piece.out.shrink_to_fit();  // deflate's bound is far above what most pieces take
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    deflateEnd(&stream);
    piece.adler = adler32_z(adler32_z(0, nullptr, 0), bytes, piece.length);
    return ok;
}

bool deflatePiece(const uint8_t* data, Piece& piece, bool last) {
    const size_t reach = std::min(piece.start, kWindow);
    return deflatePiece(data + piece.start - reach, reach, data + piece.start, piece, last);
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

}  // namespace

bool deflateInParts(const uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>& parts,
                    size_t pieceLength, unsigned threads) {
    parts.clear();
    try {
        if (pieceLength == 0) pieceLength = kDeflatePieceLength;
        // One piece: the very stream compress() makes.
        if (length <= pieceLength) {
            parts.emplace_back();
            if (compressWhole(data, length, parts.back())) return true;
            parts.clear();
            return false;
        }

        std::vector<Piece> pieces((length + pieceLength - 1) / pieceLength);
        for (size_t i = 0; i < pieces.size(); ++i) {
            pieces[i].start = i * pieceLength;
            pieces[i].length = std::min(pieceLength, length - pieces[i].start);
        }
        std::atomic<size_t> next{0};
        const auto work = [&] {
            for (size_t i = next++; i < pieces.size(); i = next++) {
                pieces[i].ok = deflatePiece(data, pieces[i], i + 1 == pieces.size());
            }
        };
        if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> helpers;
        for (unsigned t = 1; t < threads && t < pieces.size(); ++t) {
            try {
                helpers.emplace_back(work);
            } catch (...) {  // no more threads to be had: the others do the work
                break;
            }
        }
        work();
        for (std::thread& helper : helpers) helper.join();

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
