// One zlib stream deflated on several threads at once. The input is cut into
// pieces; each piece is deflated on its own as raw deflate data, primed with
// the 32 KiB that precede it as its dictionary (so it compresses as well as
// one stream would), ended on a byte boundary by a sync flush, and the last
// piece ends the deflate data. The pieces, behind a zlib header and followed
// by the Adler-32 of the whole input, form one ordinary zlib stream: any
// inflater (zlib's uncompress among them) reads it in one go.
//
// The stream is not byte for byte the one compress() makes, except when the
// input fits in one piece: then it is exactly compress()'s stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnol {

// Input of about this many bytes per piece.
constexpr size_t kDeflatePieceLength = size_t{1} << 20;

// Deflates length bytes at zlib's default level into parts (replacing what
// they held), which back to back are the stream: the deflated pieces as they
// came out, for a caller that writes them one after the other and so never
// holds the stream twice. threads 0 means as many as the machine runs at
// once. False when zlib or memory fails; parts is then empty.
bool deflateInParts(const uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>& parts,
                    size_t pieceLength = kDeflatePieceLength, unsigned threads = 0);

// The same stream, for a caller that is done with the input: the whole pages
// of it that no piece still to be deflated reads (its own bytes, or the
// 32 KiB before it) are handed back to the system as deflate takes them
// (platform::releasePages), so the input shrinks while the stream grows.
// Afterwards the input's bytes are undefined (zero where pages went back).
bool deflateInPartsReleasing(uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>& parts,
                             size_t pieceLength = kDeflatePieceLength, unsigned threads = 0);

}  // namespace varnol
