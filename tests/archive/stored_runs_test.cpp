#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/stored_runs.h"

namespace varnol {

namespace {

// A file in memory that counts its reads and can refuse those that touch
// one byte.
struct CountedFile {
    std::vector<uint8_t> bytes;
    uint64_t badByte = UINT64_MAX;
    mutable int reads = 0;

    explicit CountedFile(size_t size) : bytes(size) {
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 256);
    }
    ByteSource source() const {
        ByteSource source;
        source.context = this;
        source.size = bytes.size();
        source.readAt = [](const void* context, uint64_t position, void* buffer, size_t length) {
            const CountedFile& file = *static_cast<const CountedFile*>(context);
            ++file.reads;
            if (file.badByte >= position && file.badByte < position + length) return false;
            std::memcpy(buffer, file.bytes.data() + position, length);
            return true;
        };
        return source;
    }
};

// Reads every span through the runs' source: each inside the file must give
// the file's bytes, each beyond it must fail.
void expectFileBytes(const CountedFile& file, const StoredRuns& runs, const std::vector<FileSpan>& spans,
                     const char* what) {
    const ByteSource source = runs.source();
    for (const FileSpan& span : spans) {
        std::vector<uint8_t> got(span.end - span.start);
        const bool inside = span.end <= file.bytes.size();
        ASSERT_EQ(readSource(source, span.start, got.data(), got.size()), inside) << what << " at " << span.start;
        if (!inside) continue;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), file.bytes.begin() + static_cast<ptrdiff_t>(span.start)))
            << what << " at " << span.start;
    }
}

}  // namespace

// Neighbours are joined into one read each (out of order, touching, a small
// gap, overlapping); a wide gap, a large span and the run limit start new
// reads; spans outside the file or empty are left to the file. Every read of
// a span gives the file's bytes, and reads within the runs touch the file no
// more.
TEST(StoredRuns, JoinsNeighboursAndServesTheirReads) {
    constexpr uint64_t kGap = StoredRuns::kLargestGap;
    constexpr uint64_t kLarge = StoredRuns::kLargestSpan;
    struct Case {
        const char* what;
        std::vector<FileSpan> spans;
        size_t runs;
    };
    const std::vector<Case> cases = {
        {"touching, out of order", {{300, 500}, {100, 300}, {500, 700}}, 1},
        {"a small gap", {{100, 200}, {200 + kGap, 300 + kGap}}, 1},
        {"a wide gap", {{100, 200}, {201 + kGap, 300 + kGap}}, 2},
        {"overlapping and inside another", {{100, 400}, {150, 250}, {390, 600}}, 1},
        {"a large span alone", {{100, 200}, {200, 200 + kLarge}, {200 + kLarge, 300 + kLarge}}, 2},
        {"empty and outside the file", {{100, 100}, {3000000, 3000100}, {100, 200}}, 1},
        {"longer than a run", {{0, kLarge - 1}, {kLarge - 1, 2 * kLarge - 2}, {2 * kLarge - 2, 3 * kLarge - 3},
                               {3 * kLarge - 3, 4 * kLarge - 4}, {4 * kLarge - 4, 5 * kLarge - 5}}, 2},
    };
    for (const Case& c : cases) {
        const CountedFile file(2000000);
        StoredRuns runs;
        std::vector<FileSpan> spans = c.spans;
        ASSERT_TRUE(runs.gather(file.source(), spans)) << c.what;
        EXPECT_EQ(runs.runs(), c.runs) << c.what;
        EXPECT_EQ(file.reads, static_cast<int>(c.runs)) << c.what;
        const int readsBefore = file.reads;
        expectFileBytes(file, runs, spans, c.what);
        EXPECT_EQ(file.reads, readsBefore) << c.what << ": a kept span was read from the file";
        // What the runs do not hold still comes from the file.
        expectFileBytes(file, runs, c.spans, c.what);
    }
}

// A run whose read fails is dropped: reads of its spans go to the file,
// and fail there only where the file does; other runs still serve theirs.
TEST(StoredRuns, AFailedRunLeavesItsReadsToTheFile) {
    CountedFile file(100000);
    file.badByte = 250;
    StoredRuns runs;
    std::vector<FileSpan> spans = {{100, 200}, {200, 300}, {50000, 50100}};
    ASSERT_TRUE(runs.gather(file.source(), spans));
    EXPECT_EQ(runs.runs(), 1u);
    const ByteSource source = runs.source();
    std::vector<uint8_t> got(100);
    EXPECT_TRUE(readSource(source, 100, got.data(), 100));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), file.bytes.begin() + 100));
    EXPECT_FALSE(readSource(source, 200, got.data(), 100));
    const int readsBefore = file.reads;
    EXPECT_TRUE(readSource(source, 50000, got.data(), 100));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), file.bytes.begin() + 50000));
    EXPECT_EQ(file.reads, readsBefore);
}

}  // namespace varnol
