// The free-space search: the incremental index against the plain method (all
// spans sorted, merged into used ranges, the gaps between ranges tested
// signed), and the set's usedRanges / findFreeSpace on laid-out archives.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "archive/free_space.h"
#include "merge_fixture.h"

using namespace mergefx;

namespace {

// The plain method over a multiset of (offset, length) spans, taken in their
// order: the space from 46 to the first span, then each stretch from the
// furthest end reached so far to the next span's offset. No byte that a span
// covers is ever free, however the spans overlap or nest; nothing at 4 GiB or
// beyond is offered.
uint32_t plainFind(const std::multiset<std::pair<uint32_t, uint32_t>>& spans, uint32_t size) {
    if (spans.empty()) return 0;
    if (spans.begin()->first > 46 && spans.begin()->first - 46 >= size) return 46;
    const int64_t wanted = std::max<int64_t>(size, 1);
    uint64_t furthest = 0;
    for (auto it = spans.begin(); std::next(it) != spans.end(); ++it) {
        furthest = std::max<uint64_t>(furthest, uint64_t{it->first} + it->second);
        if (furthest > UINT32_MAX) return 0;
        if (static_cast<int64_t>(std::next(it)->first) - static_cast<int64_t>(furthest) >= wanted) {
            return static_cast<uint32_t>(furthest);
        }
    }
    return 0;
}

struct SpanStyle {
    const char* name;
    uint32_t offsetRange;  // offsets are drawn below this (plus 46)
    uint32_t lengthRange;
    bool extremes;         // lengths of 2^31 and more, offsets near 2^32, zero lengths
};

void PrintTo(const SpanStyle& style, std::ostream* os) { *os << style.name; }

}  // namespace

class FreeSpaceRandom : public ::testing::TestWithParam<SpanStyle> {};

TEST_P(FreeSpaceRandom, AnswersLikeThePlainMethodAfterEveryChange) {
    const SpanStyle style = GetParam();
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        auto draw = [&](uint32_t range) { return static_cast<uint32_t>(random() % range); };
        auto drawSpan = [&]() -> std::pair<uint32_t, uint32_t> {
            if (style.extremes) {
                switch (draw(6)) {
                case 0: return {0xFFFFFFFFu - draw(64), draw(128)};
                case 1: return {46 + draw(200), 0x80000000u + draw(16)};
                case 2: return {46 + draw(200), 0};
                case 3: return {draw(60), draw(40)};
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
            for (uint32_t size : {0u, 1u, 2u, 7u, 8u, 16u, 33u, 100u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                  draw(64)}) {
                ASSERT_EQ(index.find(size), plainFind(spans, size))
                    << style.name << " round " << round << " step " << step << " size " << size;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, FreeSpaceRandom,
                         ::testing::Values(SpanStyle{"sparse", 4000, 60, false},
                                           SpanStyle{"dense overlapping", 300, 60, false},
                                           SpanStyle{"tiny", 40, 6, false},
                                           SpanStyle{"extremes", 400, 30, true}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// ---- the set's operations on laid-out archives ----

namespace {

// A version-2 archive whose file entries have the given (offset, stored
// length); the stored bytes are filler, only the layout matters here.
Bytes spanArchive(const std::vector<std::pair<uint32_t, uint32_t>>& spans, bool withDirectory = false) {
    std::vector<Placed> entries;
    int n = 0;
    for (const auto& [offset, length] : spans) {
        Placed placed{record("data\\f" + std::to_string(n++), offset, length, length, length, 1),
                      Bytes(length, 0xAB)};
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
        // Nothing but directories: no range, no answer.
        SpanCase{"no file entries", {}, {}, 1, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });
