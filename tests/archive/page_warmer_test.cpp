// The page warmer maps buffers on a second thread: a buffer being filled by
// this thread meanwhile keeps every byte written, and nothing outside the
// buffers given is ever written.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "archive/page_warmer.h"

namespace {

size_t wrongBytes(const std::vector<uint8_t>& bytes, size_t from, size_t to, uint8_t expected) {
    size_t wrong = 0;
    for (size_t i = from; i < to; ++i) wrong += bytes[i] != expected;
    return wrong;
}

}  // namespace

TEST(PageWarmer, BufferFilledMeanwhileKeepsItsBytes) {
    constexpr size_t kShared = (8u << 20) + 123;
    std::vector<uint8_t> shared(kShared);
    std::vector<uint8_t> own((6u << 20) + 7);
    PageWarmer warmer;
    warmer.start(shared.data(), shared.size(), own.data(), own.size());
    for (size_t i = 0; i < kShared; ++i) shared[i] = static_cast<uint8_t>(i * 7 + 1);
    warmer.wait();
    size_t wrong = 0;
    for (size_t i = 0; i < kShared; ++i) wrong += shared[i] != static_cast<uint8_t>(i * 7 + 1);
    EXPECT_EQ(wrong, 0u);
}

// Buffers of odd sizes and starts inside a larger one: the bytes around them
// keep their values, whether the system maps the pages or the warmer writes
// into each, and restarting or waiting twice is harmless.
TEST(PageWarmer, WritesNothingOutsideTheBuffers) {
    struct Case {
        size_t start;
        size_t length;
    };
    const Case cases[] = {{1, 1}, {4095, 2}, {17, 4096 * 3 + 5}, {8192, 4096}, {100, (3u << 20) + 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.start + c.length + 8192, 0x5A);
        PageWarmer warmer;
        warmer.start(nullptr, 0, nullptr, 0);
        warmer.start(nullptr, 0, bytes.data() + c.start, c.length);
        warmer.wait();
        warmer.start(bytes.data() + c.start, c.length, nullptr, 0);
        warmer.wait();
        warmer.wait();
        EXPECT_EQ(wrongBytes(bytes, 0, c.start, 0x5A), 0u) << c.start << " " << c.length;
        EXPECT_EQ(wrongBytes(bytes, c.start + c.length, bytes.size(), 0x5A), 0u) << c.start << " " << c.length;
        // Inside, each byte is its old value or a zero.
        size_t other = 0;
        for (size_t i = c.start; i < c.start + c.length; ++i) other += bytes[i] != 0x5A && bytes[i] != 0;
        EXPECT_EQ(other, 0u);
    }
}
