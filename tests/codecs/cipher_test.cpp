/*
 * Checks the archive cipher from its 8-byte block transform up to whole entry buffers. An entry's
 * name, flags, compressed length and archive version give a digit count, where 0 selects the mode
 * that touches only the leading blocks; any other count gives a period, which decides what happens
 * to the blocks from 20 on. Expected results come from fixed bytes, a digest, and a shuffle
 * written out separately here, because a round trip alone would accept an error made the same way
 * in both directions. The calls work in place, so tests keep an untouched copy to compare with.
 */
#include "codecs/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/grf_format.h"

namespace varnol {

namespace {

using Block = std::array<uint8_t, 8>;

// Deterministic filler so that every block of a buffer differs from the others.
std::vector<uint8_t> patternedBytes(size_t length, uint32_t seed = 0x2545F491u) {
    // The top byte of each state is taken because the low bits of such a generator repeat after
    // short periods. The same seed gives the same bytes, and the digest test below depends on
    // that: changing the constants or the default seed invalidates its expected value.
    std::vector<uint8_t> bytes(length);
    uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// Block k must lie wholly inside the buffer: the copy reads bytes 8k to 8k + 7 without a check.
Block blockAt(const std::vector<uint8_t>& bytes, size_t k) {
    Block block;
    std::memcpy(block.data(), bytes.data() + 8 * k, 8);
    return block;
}

// The block is taken by value, so the caller's input stays as it was and can be compared with the
// result.
Block transformed(Block block) {
    desBlockTransform(block.data());
    return block;
}

// The decipher shuffle spelled out by positions, independently of the code
// under test: new bytes are old 3, 4, 6, 0, 1, 2, 5 and the substituted old 7.
uint8_t substituted(uint8_t byte) {
    // Each pair is swapped in both directions, which makes the substitution its own inverse: 0x00
    // gives 0x2B and 0x2B gives 0x00, while a byte in no pair, such as 0x41, stays.
    static const uint8_t pairs[][2] = {{0x00, 0x2B}, {0x01, 0x68}, {0x48, 0x77}, {0x60, 0xFF},
                                       {0x6C, 0x80}, {0xB9, 0xC0}, {0xEB, 0xFE}};
    for (const auto& pair : pairs) {
        if (byte == pair[0]) return pair[1];
        if (byte == pair[1]) return pair[0];
    }
    return byte;
}

// For example 13 14 15 10 11 16 12 2B becomes 10 11 12 13 14 15 16 00.
Block unshuffled(const Block& old) {
    return {old[3], old[4], old[6], old[0], old[1], old[2], old[5], substituted(old[7])};
}

// The entry starts zeroed and the copy stops one byte short of the field, so the name stays
// terminated even when it is cut. The aligned length is rounded up to a multiple of 8: 1234 gives
// 1240.
ArchiveEntry makeEntry(const char* name, uint32_t compressedLength, uint8_t flags = 0) {
    ArchiveEntry entry{};
    std::strncpy(entry.name, name, sizeof(entry.name) - 1);
    entry.compressedLength = compressedLength;
    entry.alignedLength = (compressedLength + 7) & ~7u;
    entry.flags = flags;
    return entry;
}

}  // namespace

TEST(DesBlockTransform, MatchesReferenceBlocks) {
    const struct {
        Block input;
        Block expected;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0x04, 0x04, 0x01, 0x55, 0x55, 0x01, 0x54, 0x55}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {0x04, 0x05, 0x07, 0x17, 0x41, 0x14, 0x52, 0x52}},
    };
    // The transform undoes itself, so each pair is checked in both directions with the same call.
    for (const auto& c : cases) {
        EXPECT_EQ(transformed(c.input), c.expected);
        EXPECT_EQ(transformed(c.expected), c.input);
    }
}

TEST(DesBlockTransform, MatchesAStraightforwardImplementationOnManyBlocks) {
    // The two reference blocks reach only a few S-box entries. This FNV-1a
    // digest of 4096 transformed blocks was computed with a separate, bit by
    // bit implementation of the standard's tables (itself checked against full
    // DES test vectors), so a mistyped entry anywhere in the tables shows up.
    const std::vector<uint8_t> bytes = patternedBytes(8 * 4096);
    uint64_t digest = 0xCBF29CE484222325u;
    for (size_t k = 0; k < 4096; ++k) {
        // Each byte is mixed in by xor and then multiplied, so the digest depends on the order of
        // bytes and blocks as well as on their values.
        for (uint8_t byte : transformed(blockAt(bytes, k))) {
            digest ^= byte;
            digest *= 0x100000001B3u;
        }
    }
    EXPECT_EQ(digest, 0x6783A3D1E7478900u);
}

TEST(DesBlockTransform, AppliedTwiceGivesTheInputBack) {
    const std::vector<uint8_t> bytes = patternedBytes(8 * 500);
    // The set drops duplicates, so its final size equals the number of blocks only if no two
    // outputs are the same.
    std::set<Block> outputs;
    for (size_t k = 0; k < 500; ++k) {
        const Block input = blockAt(bytes, k);
        const Block once = transformed(input);
        EXPECT_NE(once, input) << "block " << k;
        EXPECT_EQ(transformed(once), input) << "block " << k;
        outputs.insert(once);
    }
    // A permutation of blocks: distinct inputs never collide.
    EXPECT_EQ(outputs.size(), 500u);
}

TEST(EntryName, EncodesAbcToTheReferenceBytes) {
    uint8_t buffer[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    encodeEntryName(buffer, sizeof buffer);
    const uint8_t expected[8] = {0x56, 0x67, 0x27, 0x55, 0x15, 0x00, 0x55, 0x41};
    EXPECT_EQ(0, std::memcmp(buffer, expected, 8));

    decodeEntryName(buffer, sizeof buffer);
    const uint8_t plain[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(buffer, plain, 8));
}

// The expected lengths fit the name's length plus 2, rounded up to a multiple of 8. A name of 7
// therefore takes 16 bytes, although it would fill 8 exactly with one terminator.
TEST(EntryName, PaddedLengthLeavesRoomForTheTerminator) {
    const struct {
        size_t name;
        size_t padded;
    } cases[] = {{0, 8}, {3, 8}, {6, 8}, {7, 16}, {8, 16}, {14, 16}, {15, 24}, {109, 112}};
    for (const auto& c : cases) EXPECT_EQ(encodedEntryNameLength(c.name), c.padded) << c.name;
}

TEST(EntryName, RoundTripsNamesOfEveryLength) {
    const char* source = "data\\texture\\effect\\some_rather_long_file_name_for_the_index.bmp";
    for (size_t length = 0; length <= std::strlen(source); ++length) {
        const size_t padded = encodedEntryNameLength(length);
        // The bytes after the name are zero, and the comparisons cover the whole padded buffer, so
        // the padding has to survive the round trip as well.
        std::vector<uint8_t> buffer(padded, 0);
        std::memcpy(buffer.data(), source, length);
        const std::vector<uint8_t> plain = buffer;

        encodeEntryName(buffer.data(), buffer.size());
        if (length > 0) { EXPECT_NE(buffer, plain) << length; }
        decodeEntryName(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, plain) << length;
    }
}

// Thirteen bytes are one whole block and five bytes over: the first eight must change and the last
// five must not.
TEST(EntryName, LeavesAPartialBlockAlone) {
    std::vector<uint8_t> buffer = patternedBytes(13);
    const std::vector<uint8_t> original = buffer;
    encodeEntryName(buffer.data(), buffer.size());
    EXPECT_NE(0, std::memcmp(buffer.data(), original.data(), 8));
    EXPECT_EQ(0, std::memcmp(buffer.data() + 8, original.data() + 8, 5));
}

TEST(CipherCycle, DecimalDigits) {
    // The values sit on both sides of several powers of ten. Zero counts as one digit, and the
    // largest 32-bit value has ten.
    const struct {
        uint32_t value;
        int digits;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {1234, 4}, {99999, 5},
                 {100000, 6}, {9999999, 7}, {10000000, 8}, {4294967295u, 10}};
    for (const auto& c : cases) EXPECT_EQ(decimalDigits(c.value), c.digits) << c.value;
}

TEST(CipherCycle, PeriodForEachDigitCount) {
    // Indexed by digits - 1. One digit gives 3; 2 to 4 digits give the count plus 1, 5 and 6 the
    // count plus 9, and 7 to 10 the count plus 15.
    const int expected[] = {3, 3, 4, 5, 14, 15, 22, 23, 24, 25};
    for (int digits = 1; digits <= 10; ++digits)
        EXPECT_EQ(cycleFromDigits(digits), expected[digits - 1]) << digits;
}

TEST(CipherCycle, LeadingBlocksExtensions) {
    // Case is ignored and the text after the last dot decides, so "x.gat.bak" does not match and
    // "x.bak.gat" does. Three matching letters are enough even when more follow, as in ".actx",
    // but ".ac" is too short.
    const struct {
        const char* name;
        bool leadingBlocks;
    } cases[] = {
        {"data\\a.gat", true},         {"data\\A.GAT", true},
        {"data\\x.act", true},         {"data\\x.actx", true},
        {"data\\x.Gnd", true},         {"data\\x.str", true},
        {"data\\x.spr", false},        {"data\\x.ac", false},
        {"data\\noextension", false},  {"data\\x.gat.bak", false},
        {"data\\x.bak.gat", true},     {"", false},
        {".str", true},                {"data\\x.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasLeadingBlocksExtension(c.name), c.leadingBlocks) << c.name;
}

TEST(CipherCycle, EntryCycleByVersionFamily) {
    const struct {
        const char* name;
        uint32_t compressedLength;
        uint8_t flags;
        int32_t version;
        int cycleDigits;
    } cases[] = {
        {"data\\map.gat", 1234, 1, 0x0102, 0},       // version 1 and a listed extension
        {"data\\map.GAT", 1234, 1, 0x0103, 0},
        {"data\\map.bmp", 1234, 1, 0x0102, 4},       // version 1, other extension
        {"data\\map", 5, 1, 0x0101, 1},              // no extension at all
        {"data\\map.gat", 1234, 1, 0x0200, 4},       // extensions mean nothing in version 2
        {"data\\map.bmp", 1234, 5, 0x0200, 0},       // version 2, flags 5
        {"data\\map.bmp", 123456, 3, 0x0200, 6},
        {"data\\map.bmp", 1234, 5, 0x0102, 4},       // flags 5 mean nothing in version 1
    };
    // A result of 0 selects the leading-blocks mode; otherwise it is the number of decimal digits
    // in the compressed length, 4 for 1234.
    for (const auto& c : cases) {
        const ArchiveEntry entry = makeEntry(c.name, c.compressedLength, c.flags);
        EXPECT_EQ(entryCipherCycle(entry, c.version), c.cycleDigits) << c.name << " " << std::hex << c.version;
    }
}

TEST(CipherCycle, FullNameFieldWithoutTerminator) {
    ArchiveEntry entry{};
    // The name fills its field to the last byte, so the search for the extension has to stop at
    // the field's end. If ".gnd" were missed, the length 77 would give 2 instead of 0.
    std::memset(entry.name, 'a', sizeof(entry.name));
    std::memcpy(entry.name + sizeof(entry.name) - 4, ".gnd", 4);
    entry.compressedLength = 77;
    EXPECT_EQ(entryCipherCycle(entry, 0x0101), 0);
}

TEST(EntryData, MixedModeScheduleForFourDigitLength) {
    const ArchiveEntry entry = makeEntry("data\\sprite\\x.spr", 1234, 1);
    const int digits = entryCipherCycle(entry, 0x0200);
    ASSERT_EQ(digits, 4);
    ASSERT_EQ(cycleFromDigits(digits), 5);

    constexpr size_t kBlocks = 60;
    const std::vector<uint8_t> original = patternedBytes(8 * kBlocks);
    std::vector<uint8_t> data = original;
    decryptEntryData(data.data(), data.size(), false, digits);

    // These are the first twenty blocks, 0 to 19, and after them the multiples of the period 5,
    // counted from the start of the buffer.
    const std::set<size_t> transformedBlocks = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 30, 35,
                                                40, 45, 50, 55};
    // Of the blocks left over from 20 on, 21 to 24 and 26 to 28 stay plain and the eighth, 29, is
    // shuffled. After that every seventh is: 31 to 34, 36 and 37 stay plain and 38 is shuffled,
    // then 47 and 56.
    const std::set<size_t> shuffledBlocks = {29, 38, 47, 56};
    // The two sets share no block, so at most one of the changes applies, and a block in neither
    // must come out as it went in.
    for (size_t k = 0; k < kBlocks; ++k) {
        const Block before = blockAt(original, k);
        Block expected = before;
        if (transformedBlocks.count(k)) expected = transformed(before);
        if (shuffledBlocks.count(k)) expected = unshuffled(before);
        EXPECT_EQ(blockAt(data, k), expected) << "block " << k;
    }
}

TEST(EntryData, LeadingBlocksModeChangesOnlyTheFirstTwenty) {
    constexpr size_t kBlocks = 45;
    const std::vector<uint8_t> original = patternedBytes(8 * kBlocks);
    std::vector<uint8_t> data = original;
    // The digit count 4 has no effect here, because the flag for leading blocks takes precedence
    // over it.
    decryptEntryData(data.data(), data.size(), true, 4);
    for (size_t k = 0; k < kBlocks; ++k) {
        const Block before = blockAt(original, k);
        EXPECT_EQ(blockAt(data, k), k < 20 ? transformed(before) : before) << "block " << k;
    }

    // Cycle digits 0 select the same mode.
    std::vector<uint8_t> byDigits = original;
    decryptEntryData(byDigits.data(), byDigits.size(), false, 0);
    EXPECT_EQ(byDigits, data);
}

TEST(EntryData, ShuffleSubstitutesTheLastByte) {
    // With cycle 3 (one digit) blocks 21, 24, 27 and 30 are transformed; the
    // untransformed ones are 20, 22, 23, 25, 26, 28, 29 and then 31, the first
    // one shuffled.
    const struct {
        uint8_t plain;
        uint8_t stored;
    } cases[] = {{0x00, 0x2B}, {0x01, 0x68}, {0x48, 0x77}, {0x60, 0xFF}, {0x6C, 0x80},
                 {0xB9, 0xC0}, {0xEB, 0xFE}, {0x41, 0x41}, {0x2B, 0x00}, {0xFF, 0x60}};
    for (const auto& c : cases) {
        // Thirty-two blocks make block 31, the first shuffled one, the last of the buffer. The
        // cases cover the seven pairs, two of them also in reverse, and one byte that is in no
        // pair.
        std::vector<uint8_t> data(8 * 32, 0x11);
        const uint8_t plain[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, c.plain};
        std::memcpy(data.data() + 8 * 31, plain, 8);

        encryptEntryData(data.data(), data.size(), false, 1);
        const uint8_t stored[8] = {0x13, 0x14, 0x15, 0x10, 0x11, 0x16, 0x12, c.stored};
        EXPECT_EQ(0, std::memcmp(data.data() + 8 * 31, stored, 8)) << int(c.plain);

        decryptEntryData(data.data(), data.size(), false, 1);
        EXPECT_EQ(0, std::memcmp(data.data() + 8 * 31, plain, 8)) << int(c.plain);
    }
}

TEST(EntryData, EncryptThenDecryptRestoresEveryLengthAndMode) {
    // Up to 120 blocks, enough to reach shuffled blocks even with the longest period, 25. Length 0
    // checks that an empty buffer is accepted.
    for (size_t length = 0; length <= 8 * 120; length += 8) {
        const std::vector<uint8_t> original = patternedBytes(length, uint32_t(length));
        for (int digits = 0; digits <= 10; ++digits) {
            for (bool leadingOnly : {false, true}) {
                std::vector<uint8_t> data = original;
                encryptEntryData(data.data(), data.size(), leadingOnly, digits);
                if (length > 0) { EXPECT_NE(data, original) << length; }
                decryptEntryData(data.data(), data.size(), leadingOnly, digits);
                EXPECT_EQ(data, original) << length << " digits " << digits << " " << leadingOnly;
            }
        }
    }
}

TEST(EntryData, EncipheringDiffersFromDeciphering) {
    // The shuffle is not its own inverse, so deciphering twice must not
    // restore a buffer that holds a shuffled block.
    const std::vector<uint8_t> original = patternedBytes(8 * 40);
    std::vector<uint8_t> data = original;
    // With four digits, blocks 29 and 38 are shuffled. A second pass restores the transformed
    // blocks, but puts old byte 5 at position 2 of a shuffled one.
    decryptEntryData(data.data(), data.size(), false, 4);
    decryptEntryData(data.data(), data.size(), false, 4);
    EXPECT_NE(data, original);
}

TEST(EntryData, TrailingPartialBlockIsUntouched) {
    for (size_t length : {size_t(5), size_t(8 * 20 + 3), size_t(8 * 50 + 7)}) {
        const std::vector<uint8_t> original = patternedBytes(length);
        // The lengths 5, 163 and 407 have 0, 160 and 400 bytes in whole blocks. The first has no
        // whole block, so nothing in it may change.
        const size_t whole = length / 8 * 8;
        for (bool encipher : {false, true}) {
            std::vector<uint8_t> data = original;
            if (encipher)
                encryptEntryData(data.data(), data.size(), false, 2);
            else
                decryptEntryData(data.data(), data.size(), false, 2);
            EXPECT_TRUE(std::equal(data.begin() + whole, data.end(), original.begin() + whole)) << length;
            if (whole > 0) {
                EXPECT_FALSE(std::equal(data.begin(), data.begin() + whole, original.begin()));
            }
        }
    }
}

TEST(EntryData, ShortEntriesAreTheSameInBothModes) {
    // 160 bytes are exactly the twenty blocks that both modes transform, so the digit count can
    // make no difference yet. The step of 4 also gives lengths that end in half a block.
    for (size_t length = 0; length <= 160; length += 4) {
        const std::vector<uint8_t> original = patternedBytes(length);
        std::vector<uint8_t> leading = original;
        decryptEntryData(leading.data(), leading.size(), true, 0);
        for (int digits = 1; digits <= 10; ++digits) {
            std::vector<uint8_t> mixed = original;
            decryptEntryData(mixed.data(), mixed.size(), false, digits);
            EXPECT_EQ(mixed, leading) << length << " digits " << digits;
        }
        for (size_t k = 0; k < length / 8; ++k)
            EXPECT_EQ(blockAt(leading, k), transformed(blockAt(original, k))) << length;
    }
}

}  // namespace varnol
