// Every write of an in-place update made to fail in turn (data, index,
// header, close): each run ends either with status 0 and the archive the
// update should give, or with the failure reported and status 255. Never a
// crash, never a silent 0. The runs use varnol with the write-failure hook
// (tests/support/varnol_with_write_faults.cpp).
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "merge_cli_fixture.h"

using namespace mergefx;

namespace {

struct SweepCase {
    const char* label;
    uint32_t targetVersion;
    std::vector<std::string> args;  // run in the scratch directory
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.label; }

Bytes targetArchive(uint32_t version) {
    const uint32_t family = familyOf(version);
    const Placed a = file("data\\a.txt", 46, noise(300, 1), family);
    const Placed b = file("data\\b.txt", endOf(a), noise(500, 2), family);
    const Placed c = file("data\\c.txt", endOf(b) + 64, noise(40, 3), family);  // a gap before c
    return layout(version, {a, b, c});
}

}  // namespace

class WriteFaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(WriteFaultSweep, EveryFailedWriteIsReportedWithStatus255) {
    const SweepCase& c = GetParam();
    mergecli::OpenScratchDir dir;
    const Bytes original = targetArchive(c.targetVersion);
    const auto prepare = [&]() {
        writeFile(dir.file("data.grf"), original);
        writePatch(dir.file("patch.gpf"), 0x200,
                   {{"data\\a.txt", noise(100, 4)}, {"data\\new.txt", noise(30, 5)}, {"data\\z.txt", noise(900, 6)}});
        writePatch(dir.file("other.gpf"), 0x200, {{"data\\b.txt", noise(500, 2)}, {"data\\c.txt", noise(7, 7)}});
    };
    // What a run without failures leaves.
    prepare();
    const std::string& program = cli::programUnderTest().varnolWithFaults;
    const cli::RunResult clean = cli::runUnderTest(program, dir.path(), c.args, {});
    ASSERT_EQ(clean.status, 0) << clean.out;
    const Bytes expected = readFile(dir.file("data.grf"));
    ASSERT_NE(expected, original);

    bool reachedTheEnd = false;
    for (int n = 1; n < 100 && !reachedTheEnd; ++n) {
        prepare();
        const cli::RunResult run =
            cli::runUnderTest(program, dir.path(), c.args, {"VARNOL_FAIL_WRITE=" + std::to_string(n)});
        const std::string step = std::string(c.label) + ", write " + std::to_string(n) + ":\n" + run.out;
        if (run.err.rfind("write operation ", 0) == 0) {
            EXPECT_EQ(run.err, "write operation " + std::to_string(n) + " failed as asked\n");
            EXPECT_EQ(run.status, 255) << step;
            EXPECT_NE(run.out.find("can not write " + cli::shownPath(dir.file("data.grf")) + ": Input/output error.\n"),
                      std::string::npos)
                << step;
        } else {
            EXPECT_EQ(run.status, 0) << step;
            EXPECT_EQ(readFile(dir.file("data.grf")), expected) << step;
            reachedTheEnd = true;
        }
    }
    EXPECT_TRUE(reachedTheEnd);
}

INSTANTIATE_TEST_SUITE_P(
    InPlace, WriteFaultSweep,
    ::testing::Values(SweepCase{"mergeIntoVersion1", 0x103, {"-a", "patch.gpf", "data.grf"}},
                      SweepCase{"mergeIntoVersion2", 0x200, {"-a", "patch.gpf", "data.grf"}},
                      SweepCase{"subtractWithComparison", 0x200, {"-s", "data.grf", "other.gpf"}},
                      SweepCase{"subtractByNameVersion1", 0x103, {"-S", "data.grf", "other.gpf"}}),
    [](const auto& info) { return std::string(info.param.label); });
