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
#include <memory>
#include <vector>

class WorkPool;

// Input of about this many bytes per piece.
constexpr size_t kDeflatePieceLength = size_t{1} << 20;

// Deflates length bytes at zlib's default level into stream (replacing what
// it held). threads 0 means as many as the machine runs at once. False when
// zlib or memory fails; stream is then empty.
bool deflateInPieces(const uint8_t* data, size_t length, std::vector<uint8_t>& stream,
                     size_t pieceLength = kDeflatePieceLength, unsigned threads = 0);
// The same stream in parts (replacing what parts held), which back to back
// are that stream: the deflated pieces as they came out, for a caller that
// writes them one after the other and so never holds the stream twice.
bool deflateInParts(const uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>& parts,
                    size_t pieceLength = kDeflatePieceLength, unsigned threads = 0);

// The same stream as deflateInPieces makes of all the bytes added, made as
// they come: each piece is deflated on a worker as soon as the next one
// starts, so only the pieces still being deflated are held, never the whole
// input. add may throw std::bad_alloc.
class PieceDeflater {
public:
    explicit PieceDeflater(size_t pieceLength = kDeflatePieceLength, unsigned threads = 0);
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;
    ~PieceDeflater();

    void add(const uint8_t* data, size_t length);
    // The whole stream; false when zlib or memory fails (stream empty).
    bool finish(std::vector<uint8_t>& stream);

private:
    struct Job;
    void send(bool last);

    size_t pieceLength_;
    unsigned threads_;
    std::shared_ptr<Job> current_;           // the piece being filled, behind its dictionary
    std::vector<uint8_t> window_;            // the last 32 KiB added before it
    std::vector<std::shared_ptr<Job>> sent_;  // in order
    std::unique_ptr<WorkPool> pool_;
};
