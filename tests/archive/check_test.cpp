// Checking archives: the layout measures, and the reads shared among threads
// reporting exactly what one thread reports, in the same order.
#include <gtest/gtest.h>

#include <set>

#include "archive/archive_check.h"
#include "merge_fixture.h"

namespace varnol {

using namespace mergefx;

namespace {

struct SpanCase {
    const char* label;
    std::vector<FileSpan> spans;
    uint64_t size;
    uint64_t uncovered;
    uint64_t overlapping;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.label; }

class SpanMeasures : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanMeasures, UncoveredBytesAndOverlappingSpans) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(uncoveredBytes(c.spans, c.size), c.uncovered);
    EXPECT_EQ(overlappingSpans(c.spans), c.overlapping);
}

INSTANTIATE_TEST_SUITE_P(
    Check, SpanMeasures,
    ::testing::Values(SpanCase{"none", {}, 100, 100, 0},
                      SpanCase{"backToBack", {{0, 46}, {46, 80}, {80, 100}}, 100, 0, 0},
                      SpanCase{"gaps", {{0, 46}, {50, 60}, {90, 95}}, 100, 4 + 30 + 5, 0},
                      SpanCase{"sameBytesTwice", {{46, 80}, {46, 80}}, 80, 46, 2},
                      SpanCase{"oneInsideAnother", {{10, 90}, {20, 30}, {40, 50}}, 100, 20, 3},
                      // The third starts where the first ends: only the first two overlap.
                      SpanCase{"chain", {{10, 30}, {20, 40}, {40, 50}}, 60, 20, 2},
                      SpanCase{"beyondTheEnd", {{0, 10}, {50, 1000}}, 100, 40, 0},
                      SpanCase{"emptyInsideAnother", {{10, 20}, {15, 15}}, 20, 10, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// What the reporter was told, as lines.
std::vector<std::string> checkLines(const ArchiveReader& reader, unsigned threads, std::vector<ArchiveCheck>& checks) {
    std::vector<std::string> lines;
    Reporter reporter;
    reporter.context = &lines;
    reporter.report = [](void* context, const Report& event) {
        static_cast<std::vector<std::string>*>(context)->push_back(formatReport(event));
    };
    checks = checkArchives(reader, threads, reporter);
    return lines;
}

}  // namespace

TEST(Check, ThreadsReportWhatOneThreadReports) {
    ScratchDir dir;
    // Two archives of many entries, every seventh of them damaged in one of
    // three ways.
    std::vector<std::string> paths;
    std::vector<std::set<std::string>> damagedNames(2);  // by archive, the entries damaged here
    for (int archive = 0; archive < 2; ++archive) {
        std::vector<Placed> entries;
        uint32_t offset = 46;
        for (int i = 0; i < 400; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "data\\%d\\%03d.txt", archive, (i * 37) % 400);
            Placed placed = file(name, offset, noise(20 + i % 50, static_cast<uint32_t>(i)), 0x200);
            bool damaged = true;
            if (i % 7 == 3) {
                placed.stored[5] ^= 0x55;  // the stream no longer inflates to its bytes
            } else if (i % 7 == 5) {
                placed.entry.realLength += 1;  // one byte more than the stream holds
            } else if (i % 7 == 6 && i % 2 == 0) {
                placed.entry.realLength = 1u << 30;  // more than the stored bytes can give
            } else {
                damaged = false;
            }
            if (damaged) damagedNames[archive].insert(name);
            offset = endOf(placed);
            entries.push_back(placed);
        }
        paths.push_back(dir.file("a" + std::to_string(archive) + ".grf"));
        writeFile(paths.back(), layout(0x200, entries));
    }
    ArchiveReader reader;
    for (const std::string& path : paths) ASSERT_EQ(reader.open(path.c_str()), OpenResult::opened);

    std::vector<ArchiveCheck> alone;
    const std::vector<std::string> expected = checkLines(reader, 1, alone);
    ASSERT_EQ(alone.size(), 2u);
    for (int archive = 0; archive < 2; ++archive) {
        const ArchiveCheck& check = alone[archive];
        EXPECT_EQ(check.entriesChecked, 400u);
        EXPECT_EQ(check.damaged, damagedNames[archive].size());
        EXPECT_EQ(check.deadBytes, 0u);
        EXPECT_EQ(check.overlapping, 0u);
    }
    // Exactly the damaged entries, archive by archive, names in order.
    std::vector<std::string> reported;
    for (const std::string& line : expected) reported.push_back(line.substr(0, line.find(" is damaged: ")));
    std::vector<std::string> damagedLines;
    for (int archive = 0; archive < 2; ++archive) {
        for (const std::string& name : damagedNames[archive]) {
            damagedLines.push_back(reader.archive(archive).path + ": " + name);
        }
    }
    EXPECT_EQ(reported, damagedLines);

    for (const unsigned threads : {2u, 3u, 8u}) {
        std::vector<ArchiveCheck> shared;
        EXPECT_EQ(checkLines(reader, threads, shared), expected) << threads << " threads";
        ASSERT_EQ(shared.size(), 2u);
        EXPECT_EQ(shared[1].damaged, alone[1].damaged);
    }
}

}  // namespace varnol
