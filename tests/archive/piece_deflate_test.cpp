// A zlib stream deflated in pieces on several threads: what any inflater
// reads back, the header and checksum zlib's own stream has, compress()'s
// very bytes when the input fits one piece, and pieces primed with what
// precedes them.
#include "archive/piece_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace varnol {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t length, uint32_t seed) {
    Bytes bytes(length);
    for (uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// Index-like text: paths that repeat their folders, with a few binary bytes.
Bytes recordsLike(size_t length) {
    Bytes bytes;
    for (uint32_t i = 0; bytes.size() < length; ++i) {
        const std::string name = "data\\texture\\folder" + std::to_string(i % 37) + "\\item" + std::to_string(i) + ".bmp";
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        for (int k = 0; k < 17; ++k) bytes.push_back(static_cast<uint8_t>(i * 7 + k));
    }
    bytes.resize(length);
    return bytes;
}

Bytes inflated(const Bytes& stream, size_t length) {
    Bytes out(length + 1);
    uLongf produced = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &produced, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    out.resize(produced);
    return out;
}

Bytes compressed(const Bytes& data) {
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    Bytes out(bound);
    EXPECT_EQ(compress(out.data(), &bound, data.data(), static_cast<uLong>(data.size())), Z_OK);
    out.resize(bound);
    return out;
}

// The stream deflateInParts makes, its parts back to back.
bool deflatedWhole(const Bytes& data, Bytes& stream, size_t pieceLength, unsigned threads) {
    std::vector<Bytes> parts{{1, 2, 3}};  // replaced, not appended to
    if (!deflateInParts(data.data(), data.size(), parts, pieceLength, threads)) return false;
    stream.clear();
    for (const Bytes& part : parts) stream.insert(stream.end(), part.begin(), part.end());
    return true;
}

struct Case {
    const char* what;
    Bytes data;
    size_t pieceLength;
    unsigned threads;
};

TEST(PieceDeflate, InflatesToTheInputWhateverTheCut) {
    const std::vector<Case> cases = {
        {"empty", {}, 4096, 2},
        {"one byte", {42}, 4096, 2},
        {"one piece exactly", recordsLike(4096), 4096, 2},
        {"one byte over a piece", recordsLike(4097), 4096, 2},
        {"many pieces, two threads", recordsLike(300000), 4096, 2},
        {"many pieces, one thread", recordsLike(300000), 4096, 1},
        {"more threads than pieces", recordsLike(10000), 4096, 8},
        {"pieces larger than deflate's window", recordsLike(1 << 20), 100000, 0},
        {"incompressible", randomBytes(200000, 7), 16384, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream;
        ASSERT_TRUE(deflatedWhole(c.data, stream, c.pieceLength, c.threads));
        ASSERT_GE(stream.size(), 6u);
        EXPECT_EQ(stream[0], 0x78);
        EXPECT_EQ(stream[1], 0x9C);
        const uLong adler = adler32(adler32(0, nullptr, 0), c.data.data(), static_cast<uInt>(c.data.size()));
        const uLong stored = (uLong{stream[stream.size() - 4]} << 24) | (uLong{stream[stream.size() - 3]} << 16) |
                             (uLong{stream[stream.size() - 2]} << 8) | stream[stream.size() - 1];
        EXPECT_EQ(stored, adler);
        EXPECT_EQ(inflated(stream, c.data.size()), c.data);
        if (c.data.size() <= c.pieceLength) {
            EXPECT_EQ(stream, compressed(c.data));
        } else {
            // Each piece sees the 32 KiB before it, so the stream is hardly
            // larger than one compress() makes (a flush marker per piece).
            const size_t pieces = (c.data.size() + c.pieceLength - 1) / c.pieceLength;
            EXPECT_LE(stream.size(), compressed(c.data).size() * 102 / 100 + 16 * pieces);
        }
    }
}

// A block repeated: every piece after the first repeats what lies just
// before it, which only a primed piece can refer to.
TEST(PieceDeflate, PiecesReferToTheBytesBeforeThem) {
    const Bytes block = randomBytes(4096, 3);
    Bytes data;
    for (int i = 0; i < 64; ++i) data.insert(data.end(), block.begin(), block.end());
    Bytes stream;
    ASSERT_TRUE(deflatedWhole(data, stream, block.size(), 2));
    EXPECT_EQ(inflated(stream, data.size()), data);
    EXPECT_LT(stream.size(), block.size() + 64 * 64);  // unprimed pieces would take 4 KiB each
}

// An input handed back as it is deflated gives the stream a kept one
// gives, whatever order the threads finish their pieces in (a page handed
// back too soon, a piece's own or the 32 KiB after it that the next piece
// reads, would read as zeros and change the stream); afterwards its whole
// pages are gone where the system can hand pages back.
TEST(PieceDeflate, AnInputHandedBackGivesTheSameStream) {
    const std::vector<Case> cases = {
        {"one piece", recordsLike(300000), 1 << 20, 2},
        {"pieces of a page's fraction, two threads", recordsLike(600000), 5000, 2},
        {"many pieces, one thread", recordsLike(1 << 20), 65536, 1},
        {"many pieces, four threads", recordsLike(3 << 20), 65536, 4},
        {"pieces shorter than deflate's window", recordsLike(1 << 20), 20000, 3},
        {"pieces handed back while they are deflated", recordsLike(3 << 20), 1 << 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes kept;
        ASSERT_TRUE(deflatedWhole(c.data, kept, c.pieceLength, c.threads));
        Bytes input = c.data;
        std::vector<Bytes> parts;
        ASSERT_TRUE(deflateInPartsReleasing(input.data(), input.size(), parts, c.pieceLength, c.threads));
        Bytes stream;
        for (const Bytes& part : parts) stream.insert(stream.end(), part.begin(), part.end());
        EXPECT_EQ(stream, kept);
#ifndef _WIN32
        // At most the two pages the input's ends cut may still hold bytes.
        const size_t left = static_cast<size_t>(std::count_if(input.begin(), input.end(), [](uint8_t b) { return b != 0; }));
        EXPECT_LE(left, 2 * static_cast<size_t>(sysconf(_SC_PAGESIZE))) << "of " << input.size();
#endif
    }
}

}  // namespace

}  // namespace varnol
