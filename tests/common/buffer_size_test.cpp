// Buffer sizes from lengths and counts read from files: the sum must neither
// wrap nor pass the largest object, which on a 32-bit system is far below the
// 32-bit lengths the formats can state.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "common/buffer_size.h"

namespace varnol {

namespace {

constexpr uint64_t k64Largest = 0x7FFFFFFFFFFFFFFFull;

struct SizeCase {
    uint64_t count;
    uint64_t unit;
    uint64_t extra;
    bool fits32;     // on a system whose size_t has 32 bits
    bool fits64;     // on one whose size_t has 64 bits
    uint64_t bytes;  // the size when it fits
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.count << " x 0x" << c.unit << " + 0x" << c.extra;
}

class BufferSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BufferSize, FitsOrIsRefused) {
    const SizeCase& c = GetParam();
    const bool fits = sizeof(size_t) == 4 ? c.fits32 : c.fits64;
    constexpr size_t kUntouched = 12345;
    size_t out = kUntouched;
    EXPECT_EQ(bufferSize(c.count, c.unit, c.extra, out), fits);
    size_t items = kUntouched;
    EXPECT_EQ(itemCount(c.count, c.unit, c.extra, items), fits);
    if (fits) {
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(items, c.count);
    } else {
        EXPECT_EQ(out, kUntouched);
        EXPECT_EQ(items, kUntouched);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LengthsAndCounts, BufferSize,
    ::testing::Values(
        SizeCase{0, 1, 0, true, true, 0}, SizeCase{0, 1, 1, true, true, 1},
        SizeCase{5, 4, 3, true, true, 23},
        // An entry's real length plus the byte after it.
        SizeCase{0xFFFFFFFF, 1, 1, false, true, 0x100000000}, SizeCase{0xFFFFFFFE, 1, 1, false, true, 0xFFFFFFFF},
        SizeCase{0xFFFFFFFF, 1, 0, false, true, 0xFFFFFFFF},
        // The largest object of a 32-bit system, and one byte more.
        SizeCase{0x7FFFFFFF, 1, 0, true, true, 0x7FFFFFFF}, SizeCase{0x7FFFFFFE, 1, 1, true, true, 0x7FFFFFFF},
        SizeCase{0x7FFFFFFF, 1, 1, false, true, 0x80000000},
        // Counts whose product wraps a 32-bit size_t to a small number.
        SizeCase{0x40000000, 4, 0, false, true, 0x100000000}, SizeCase{0x40000001, 4, 0, false, true, 0x100000004},
        SizeCase{0xFFFE0001, 4, 0, false, true, 0x3FFF80004},  // 65535 x 65535 pixels of 4 bytes
        SizeCase{0xFFFFFFFF, 130, 0, false, true, 0x8200000000 - 130},
        SizeCase{0x1FFFFFFF, 4, 3, true, true, 0x7FFFFFFF}, SizeCase{0x1FFFFFFF, 4, 4, false, true, 0x80000000},
        SizeCase{0x100000000, 1, 0, false, true, 0x100000000},
        // Sizes only a 64-bit system can hold, and beyond.
        SizeCase{k64Largest, 1, 0, false, true, k64Largest}, SizeCase{k64Largest, 1, 1, false, false, 0},
        SizeCase{k64Largest / 8 + 1, 8, 0, false, false, 0}, SizeCase{UINT64_MAX, 1, 0, false, false, 0},
        SizeCase{UINT64_MAX / 2 + 1, 2, 0, false, false, 0}, SizeCase{1, 1, UINT64_MAX, false, false, 0},
        SizeCase{0x100000000, 0x100000000, 0, false, false, 0}));

// The checks are constant expressions, so a fixed layout can be checked at
// compile time too.
static_assert([] {
    size_t out = 0;
    return bufferSize(1024, 4, 0, out) && out == 4096;
}());

}  // namespace

}  // namespace varnol
