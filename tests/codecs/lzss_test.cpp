/*
 * Checks lzssDecode against hand-made streams, covering complete output, references that point
 * before the start, input that runs out, and a call without the produced count. The tables and the
 * long generated stream go through decode(), which returns the status together with the bytes
 * reported as produced, so each failing case also shows how far decoding got. StreamBuilder
 * assembles the one stream too long to spell out. The expected bytes are written or computed
 * separately, never taken from the decoder.
 */
#include "codecs/lzss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace varnol {

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    LzssStatus status;
    Bytes output;  // the first `produced` bytes
};

// Decodes into a heap buffer of exactly outLength bytes, from a heap copy of
// exactly the input, so that any stray access is caught by the sanitizers.
Decoded decode(const Bytes& input, size_t outLength) {
    Bytes in(input);
    // The 0xCD fill makes a byte that is counted as produced but was never written stand out from
    // a zero.
    Bytes out(outLength, 0xCD);
    // Larger than every outLength used here, so a decoder that leaves the count unset fails the
    // EXPECT_LE below.
    size_t produced = 12345;
    const LzssStatus status = lzssDecode(out.data(), out.size(), in.empty() ? nullptr : in.data(),
                                         in.size(), &produced);
    EXPECT_LE(produced, outLength);
    // The clamp matters when that check has failed: EXPECT_LE does not stop the function, and
    // resize would otherwise grow the buffer with zeros.
    out.resize(std::min(produced, outLength));
    return {status, out};
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Writes a stream item by item, starting a new flag byte every eight items.
struct StreamBuilder {
    Bytes bytes;
    // An index rather than a pointer, because push_back may move the vector's storage while the
    // group is still open.
    size_t flagPosition = 0;
    // Starting at 8, a full group, makes the first item open a flag byte without a special case.
    int itemsInGroup = 8;

    void item(bool isReference) {
        if (itemsInGroup == 8) {
            flagPosition = bytes.size();
            bytes.push_back(0);
            itemsInGroup = 0;
        }
        // Flags fill from the lowest bit: a reference as second item of its group sets 0x02, as
        // third 0x04. Literals leave their bit 0.
        if (isReference) bytes[flagPosition] |= uint8_t(1u << itemsInGroup);
        ++itemsInGroup;
    }
    void literal(uint8_t byte) {
        item(false);
        bytes.push_back(byte);
    }
    void reference(uint8_t b0, uint8_t b1) {
        item(true);
        bytes.push_back(b0);
        bytes.push_back(b1);
    }
};

}  // namespace

TEST(Lzss, DecodesWellFormedStreams) {
    // A reference is two bytes: b0 and the low nibble of b1 form the distance, the high nibble of
    // b1 plus 2 the length. So 0x03 0x40 goes back 3 and copies 6, turning "abc" into "abcabcabc";
    // the copy must run byte by byte, since it reads bytes it has just written. In the shortened
    // case 17 bytes are asked for but just 4 still fit.
    const struct {
        const char* what;
        Bytes input;
        size_t outLength;
        Bytes expected;
    } cases[] = {
        {"literal, distance 1 length 17, six literals",
         {0x02, 0x41, 0x01, 0xF0, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
         24,
         text("AAAAAAAAAAAAAAAAAABCDEFG")},
        {"flag byte 0 and eight literals",
         {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
         8,
         text("abcdefgh")},
        {"distance 1 length 17 repeats the previous byte",
         {0x02, 'z', 0x01, 0xF0},
         18,
         Bytes(18, 'z')},
        {"overlapping copy of a three-byte pattern",
         {0x08, 'a', 'b', 'c', 0x03, 0x40},
         9,
         text("abcabcabc")},
        {"length 2 is the shortest reference",
         {0x04, 'x', 'y', 0x02, 0x00},
         4,
         text("xyxy")},
        {"second group after eight items",
         {0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, 0x08, 0x10, '9'},
         12,
         text("123456781239")},
        {"stops at the output length although input remains",
         {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
         5,
         text("abcde")},
        {"a reference running past the output is shortened",
         {0x04, 'a', 'b', 0x02, 0xF0, 0x00, 'q'},
         6,
         text("ababab")},
        {"no output wanted reads nothing",
         {},
         0,
         {}},
    };
    for (const auto& c : cases) {
        const Decoded result = decode(c.input, c.outLength);
        EXPECT_EQ(result.status, LzssStatus::ok) << c.what;
        EXPECT_EQ(result.output, c.expected) << c.what;
    }
}

TEST(Lzss, DistanceTakesTwelveBitsAndLengthTheHighNibble) {
    // 4095 literals, then two references given by their raw bytes: 02 31 is
    // distance 0x102 with length 5, FF 0F the largest distance, 4095, with
    // length 2.
    StreamBuilder stream;
    Bytes expected;
    for (size_t i = 0; i < 4095; ++i) {
        // i * 7 alone repeats every 256 bytes, so distances 0x002 and 0x102 would copy the same
        // values; adding i / 256 makes a decoder that loses the upper distance bits fail.
        const uint8_t byte = uint8_t(i * 7 + i / 256);
        stream.literal(byte);
        expected.push_back(byte);
    }
    // 4095 is 511 groups of eight plus 7, so this reference takes the last flag bit of its group
    // and the next one opens a new group.
    stream.reference(0x02, 0x31);
    stream.reference(0xFF, 0x0F);
    // The size grows with each push_back, so the source position moves along with the copy, as in
    // the decoder's output.
    for (int i = 0; i < 5; ++i) expected.push_back(expected[expected.size() - 0x102]);
    for (int i = 0; i < 2; ++i) expected.push_back(expected[expected.size() - 4095]);

    const Decoded result = decode(stream.bytes, expected.size());
    EXPECT_EQ(result.status, LzssStatus::ok);
    EXPECT_EQ(result.output, expected);
}

TEST(Lzss, ReportsBadReferencesAndStops) {
    const struct {
        const char* what;
        Bytes input;
        Bytes before;  // the output written before the bad item
    } cases[] = {
        {"distance 0", {0x02, 'A', 0x00, 0x10, 'B'}, text("A")},
        {"distance 0 with a high nibble", {0x02, 'A', 0x00, 0xF0, 'B'}, text("A")},
        {"reference before any output", {0x01, 0x01, 0x00, 'B'}, {}},
        {"distance one past the start", {0x04, 'A', 'B', 0x03, 0x00, 'C'}, text("AB")},
        {"large distance early on", {0x02, 'A', 0xFF, 0x0F}, text("A")},
    };
    for (const auto& c : cases) {
        // Sixteen bytes are more than any of these streams yields before its bad item, so a full
        // output cannot end the decoding first.
        const Decoded result = decode(c.input, 16);
        EXPECT_EQ(result.status, LzssStatus::badReference) << c.what;
        EXPECT_EQ(result.output, c.before) << c.what;
    }
}

TEST(Lzss, ReportsInputEndingBeforeTheOutputIsFull) {
    const struct {
        const char* what;
        Bytes input;
        Bytes before;
    } cases[] = {
        {"empty input", {}, {}},
        {"only a flag byte", {0x00}, {}},
        {"literals run out", {0x00, 'a', 'b', 'c'}, text("abc")},
        {"reference missing its second byte", {0x02, 'a', 0x01}, text("a")},
        {"group complete, no further flag byte", {0x00, '1', '2', '3', '4', '5', '6', '7', '8'},
         text("12345678")},
    };
    for (const auto& c : cases) {
        // The longest of these streams yields 8 bytes, so with 10 wanted each must run dry. Bytes
        // decoded up to that point still count as produced.
        const Decoded result = decode(c.input, 10);
        EXPECT_EQ(result.status, LzssStatus::truncatedInput) << c.what;
        EXPECT_EQ(result.output, c.before) << c.what;
    }
}

TEST(Lzss, ProducedIsOptional) {
    const uint8_t input[] = {0x00, 'a', 'b'};
    uint8_t out[2];
    // Leaves out the last argument, which decode() always passes.
    EXPECT_EQ(lzssDecode(out, sizeof out, input, sizeof input), LzssStatus::ok);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
}

}  // namespace varnol
