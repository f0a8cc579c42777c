// The free-space search: the incremental index and the one-pass search
// against a map of the occupied bytes of a small address space, hand-worked
// answers near 4 GiB, and the set's usedRanges / findFreeSpace on laid-out
// archives.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>

#include "archive/free_space.h"
#include "merge_fixture.h"

namespace varnol {

using namespace mergefx;

namespace {

struct SpanStyle {
    const char* name;
    uint32_t offsetRange;  // offsets are drawn below this (plus 46)
    uint32_t lengthRange;
    bool odd;              // also spans of no bytes, and spans inside the header
};

void PrintTo(const SpanStyle& style, std::ostream* os) { *os << style.name; }

}  // namespace

class FreeSpaceRandom : public ::testing::TestWithParam<SpanStyle> {};

TEST_P(FreeSpaceRandom, AnswersLikeTheOccupancyMapAfterEveryChange) {
    const SpanStyle style = GetParam();
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        auto draw = [&](uint32_t range) { return static_cast<uint32_t>(random() % range); };
        auto drawSpan = [&]() -> std::pair<uint32_t, uint32_t> {
            if (style.odd) {
                switch (draw(4)) {
                case 0: return {46 + draw(200), 0};
                case 1: return {draw(60), draw(40)};
                default: break;
                }
            }
            return {46 + draw(style.offsetRange), 1 + draw(style.lengthRange)};
        };
        std::multiset<std::pair<uint32_t, uint32_t>> spans;
        std::vector<uint64_t> keys;
        const int initial = static_cast<int>(draw(60));
        for (int i = 0; i < initial; ++i) {
            const auto span = drawSpan();
            spans.insert(span);
            keys.push_back(FreeSpaceIndex::key(span.first, span.second));
        }
        // A contiguous run now and then, so that chains and exact gaps occur.
        if (!spans.empty() && draw(2) == 0) {
            uint32_t at = spans.rbegin()->first + spans.rbegin()->second;
            for (int i = 0; i < 5; ++i) {
                const uint32_t length = 1 + draw(20);
                spans.insert({at, length});
                keys.push_back(FreeSpaceIndex::key(at, length));
                at += length + (draw(3) == 0 ? draw(4) : 0);
            }
        }
        FreeSpaceIndex index(keys);
        for (int step = 0; step < 150; ++step) {
            const uint32_t op = draw(10);
            if (op < 4 || spans.empty()) {
                const auto span = drawSpan();
                spans.insert(span);
                index.insert(span.first, span.second);
            } else if (op < 7) {
                auto victim = spans.begin();
                std::advance(victim, draw(static_cast<uint32_t>(spans.size())));
                index.erase(victim->first, victim->second);
                spans.erase(victim);
            } else if (op < 8) {
                // A copy of a span that is present: equal offsets and lengths.
                auto copy = spans.begin();
                std::advance(copy, draw(static_cast<uint32_t>(spans.size())));
                const auto span = *copy;
                spans.insert(span);
                index.insert(span.first, span.second);
            }
            ASSERT_EQ(index.spanCount(), spans.size());
            // The one-pass search gets the spans in any order.
            std::vector<uint64_t> current;
            for (const auto& [offset, length] : spans) current.push_back(FreeSpaceIndex::key(offset, length));
            std::shuffle(current.begin(), current.end(), random);
            const std::vector<std::pair<uint32_t, uint32_t>> occupied(spans.begin(), spans.end());
            for (uint32_t size : {0u, 1u, 2u, 7u, 8u, 16u, 33u, 100u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu, draw(64)}) {
                const uint32_t expected = occupancyFind(occupied, size);
                ASSERT_EQ(index.find(size), expected)
                    << style.name << " round " << round << " step " << step << " size " << size;
                ASSERT_EQ(findFreeSpaceOnce(current, size), expected)
                    << style.name << " round " << round << " step " << step << " size " << size << " (one pass)";
            }
        }
    }
}

// Thousands of spans, so that the search passes whole stretches of them by
// their summaries; placements crowd into one region until it splits, and
// removals empty parts of it again. The one-pass search is the reference.
TEST(FreeSpaceMany, AnswersLikeTheOnePassSearchWhileRegionsFillAndEmpty) {
    std::mt19937 random(777);
    auto draw = [&](uint32_t range) { return static_cast<uint32_t>(random() % range); };
    std::multiset<std::pair<uint32_t, uint32_t>> spans;
    std::vector<uint64_t> keys;
    // Back to back with a few gaps of every size, one span far beyond 4 GiB's reach.
    uint32_t at = 46 + 500;
    for (int i = 0; i < 3000; ++i) {
        const uint32_t length = 1 + draw(50);
        spans.insert({at, length});
        keys.push_back(FreeSpaceIndex::key(at, length));
        at += length + (draw(25) == 0 ? draw(400) : 0);
    }
    spans.insert({0xFFFFFF00u, 0x200});
    keys.push_back(FreeSpaceIndex::key(0xFFFFFF00u, 0x200));
    FreeSpaceIndex index(keys);
    const uint32_t crowded = 46 + 500 + 20000;
    for (int step = 0; step < 2500; ++step) {
        const uint32_t op = draw(10);
        if (op < 5 || spans.empty()) {
            // Mostly into the crowded region, nested and overlapping.
            const std::pair<uint32_t, uint32_t> span =
                draw(4) != 0 ? std::make_pair(crowded + draw(3000), draw(30)) : std::make_pair(46 + draw(at), 1 + draw(60));
            spans.insert(span);
            index.insert(span.first, span.second);
        } else {
            auto victim = spans.begin();
            std::advance(victim, draw(static_cast<uint32_t>(spans.size())));
            index.erase(victim->first, victim->second);
            spans.erase(victim);
        }
        ASSERT_EQ(index.spanCount(), spans.size());
        if (step % 5 != 0) continue;
        std::vector<uint64_t> current;
        for (const auto& [offset, length] : spans) current.push_back(FreeSpaceIndex::key(offset, length));
        for (uint32_t size : {0u, 1u, 5u, 40u, 150u, 399u, 1000u, draw(500)}) {
            ASSERT_EQ(index.find(size), findFreeSpaceOnce(current, size)) << "step " << step << " size " << size;
        }
    }
    // Everything removed again.
    for (auto span = spans.begin(); span != spans.end(); span = spans.erase(span)) {
        index.erase(span->first, span->second);
    }
    EXPECT_EQ(index.spanCount(), 0u);
    EXPECT_EQ(index.find(1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Styles, FreeSpaceRandom,
                         ::testing::Values(SpanStyle{"sparse", 4000, 60, false},
                                           SpanStyle{"dense overlapping", 300, 60, false},
                                           SpanStyle{"tiny", 40, 6, false},
                                           SpanStyle{"odd spans", 400, 30, true}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Spans that reach 4 GiB, or past it in a damaged index, worked out by hand:
// nothing is offered at 4 GiB or beyond, nor behind a span that reaches
// there, and a length of 2^31 or more is no negative distance.
struct FarCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    uint32_t request;
    uint32_t expected;
};

void PrintTo(const FarCase& c, std::ostream* os) { *os << c.name; }

class FreeSpaceFar : public ::testing::TestWithParam<FarCase> {};

TEST_P(FreeSpaceFar, IndexAndOnePassAgree) {
    const FarCase& c = GetParam();
    std::vector<uint64_t> keys;
    for (const auto& [offset, length] : c.spans) keys.push_back(FreeSpaceIndex::key(offset, length));
    EXPECT_EQ(findFreeSpaceOnce(keys, c.request), c.expected);
    EXPECT_EQ(FreeSpaceIndex(keys).find(c.request), c.expected);
    // Built up one span at a time, the index answers the same.
    FreeSpaceIndex grown(std::vector<uint64_t>{});
    for (const auto& [offset, length] : c.spans) grown.insert(offset, length);
    EXPECT_EQ(grown.find(c.request), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpaceFar,
    ::testing::Values(
        // The gap below a span that ends exactly at 4 GiB: 0xFFFFFF00 - 56 bytes.
        FarCase{"below a span ending at 4 GiB", {{46, 10}, {0xFFFFFF00u, 0x100}}, 0xFFFFFF00u - 56, 56},
        FarCase{"one byte more than below it", {{46, 10}, {0xFFFFFF00u, 0x100}}, 0xFFFFFF00u - 55, 0},
        // Behind a span that reaches 4 GiB lies nothing, even before a later span.
        FarCase{"behind a span reaching 4 GiB", {{46, 10}, {60, 0xFFFFFFF0u}, {0xFFFFFFFEu, 1}}, 5, 0},
        FarCase{"before a span reaching 4 GiB", {{46, 10}, {60, 0xFFFFFFF0u}, {0xFFFFFFFEu, 1}}, 4, 56},
        // A span of 2^31 bytes and more ends far ahead, not before its start.
        FarCase{"long span", {{46, 10}, {100, 0x80000000u}, {0xFFFFFF00u, 16}}, 50, 0x80000064u},
        FarCase{"long span, gap one short", {{46, 10}, {100, 0x80000000u}, {0xFFFFFF00u, 16}}, 0x7FFFFE9Du, 0},
        // A span whose end lies past 4 GiB hides what follows its start.
        FarCase{"past 4 GiB", {{46, 10}, {0xFFFFFFF0u, 0x20}, {0xFFFFFFFFu, 0}}, 0xFFFFFFF0u - 55, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// The radix sort of span keys against std::sort: below and above the size
// where it starts, keys in order, reversed, with copies, with digits that all
// keys share (skipped) and with every bit in use.
TEST(FreeSpace, SpanKeysSortLikeStdSort) {
    std::mt19937_64 random(99);
    struct Shape {
        const char* name;
        uint64_t mask;
    };
    for (const size_t count : {0u, 1u, 5u, 1023u, 1024u, 5000u, 70000u}) {
        for (const Shape shape : {Shape{"offsets and short lengths", 0x0FFFFFFF0000FFFFull},
                                  Shape{"every bit", ~0ull}, Shape{"few values", 0x0000000300000003ull}}) {
            std::vector<uint64_t> keys(count);
            for (uint64_t& key : keys) key = random() & shape.mask;
            for (const int order : {0, 1, 2}) {
                std::vector<uint64_t> expected = keys;
                std::sort(expected.begin(), expected.end());
                std::vector<uint64_t> sorted = keys;
                if (order == 1) sorted = expected;
                if (order == 2) sorted.assign(expected.rbegin(), expected.rend());
                sortSpanKeys(sorted);
                ASSERT_EQ(sorted, expected) << shape.name << ", " << count << " keys, order " << order;
            }
        }
    }
}

// ---- the set's operations on laid-out archives ----

namespace {

// A version-2 archive whose file entries have the given (offset, stored
// length); the stored bytes are filler, only the layout matters here.
Bytes spanArchive(const std::vector<std::pair<uint32_t, uint32_t>>& spans, bool withDirectory = false) {
    std::vector<Placed> entries;
    int n = 0;
    for (const auto& [offset, length] : spans) {
        // Spans far out are only claimed by the index: no bytes are there.
        Placed placed{record("data\\f" + std::to_string(n++), offset, length, length, length, 1),
                      Bytes(offset < 9000 ? length : 0, 0xAB)};
        entries.push_back(placed);
    }
    if (withDirectory) entries.push_back(directory("data\\dir", 2));
    return layout(0x200, entries, 9000);
}

struct SpanCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // expected (first, last)
    uint32_t request;
    uint32_t expected;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class SetFreeSpace : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SetFreeSpace, RangesAndFirstFittingGap) {
    const SpanCase& c = GetParam();
    ScratchDir dir;
    writeFile(dir.file("a.grf"), spanArchive(c.spans, true));
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(dir.file("a.grf").c_str()), OpenResult::opened);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const UsedRange& range : set.usedRanges()) ranges.emplace_back(range.first, range.last);
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(set.findFreeSpace(c.request), c.expected);
    // The hand-worked answer is the map of occupied bytes' too.
    if (std::all_of(c.spans.begin(), c.spans.end(), [](const auto& span) { return span.first < 9000; })) {
        EXPECT_EQ(occupancyFind(c.spans, c.request), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetFreeSpace,
    ::testing::Values(
        // Entries back to back form one range; nothing lies between.
        SpanCase{"contiguous", {{46, 10}, {56, 20}, {76, 4}}, {{46, 79}}, 1, 0},
        // Space at 46 that is large enough; one byte too small is not offered.
        SpanCase{"before first fits", {{66, 10}}, {{66, 75}}, 20, 46},
        SpanCase{"before first too small", {{66, 10}, {100, 5}}, {{66, 75}, {100, 104}}, 21, 76},
        // A gap of exactly the request is taken; the first fitting gap wins.
        SpanCase{"exact gap", {{46, 10}, {64, 8}, {80, 10}, {200, 1}}, {{46, 55}, {64, 71}, {80, 89}, {200, 200}},
                 8, 56},
        SpanCase{"gap one short", {{46, 10}, {63, 8}, {80, 10}}, {{46, 55}, {63, 70}, {80, 89}}, 8, 71},
        // Overlapping entries: the distance is negative, no gap.
        SpanCase{"overlap", {{46, 30}, {60, 10}, {70, 10}}, {{46, 75}, {60, 79}}, 1, 0},
        // Equal offsets: the shorter one first, so the longer one starts a new
        // range; what follows the shorter one chains onto neither. The space
        // free behind them starts where the longer one ends, not at the end of
        // the chain inside it (61), which would overwrite its last bytes.
        SpanCase{"equal offsets", {{46, 20}, {46, 10}, {56, 5}, {90, 4}}, {{46, 55}, {46, 65}, {56, 60}, {90, 93}},
                 20, 66},
        // A short entry inside a long one: the gap behind the short one lies
        // inside the long one and is not free.
        SpanCase{"nested", {{46, 100}, {60, 10}, {200, 4}}, {{46, 145}, {60, 69}, {200, 203}}, 30, 146},
        SpanCase{"nested without room behind", {{46, 100}, {60, 10}, {160, 4}}, {{46, 145}, {60, 69}, {160, 163}}, 30, 0},
        // A damaged index whose last entry runs past 4 GiB: its range ends at
        // the last 32-bit position, not at a sum that wrapped round.
        SpanCase{"past 4 GiB", {{46, 10}, {0xFFFFFFF0u, 0x20}}, {{46, 55}, {0xFFFFFFF0u, 0xFFFFFFFFu}}, 100, 56},
        // Nothing but directories: no range, no answer.
        SpanCase{"no file entries", {}, {}, 1, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace varnol
