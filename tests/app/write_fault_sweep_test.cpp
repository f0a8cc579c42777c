// Every write of an in-place update made to fail in turn (journal, data,
// index, header, flush, close): each run ends either with status 0 and the
// archive the update should give, or with the failure reported, the archive
// put back byte for byte, and status 255. Never a crash, never a silent 0.
// Then the same updates stopped abruptly at every write and flush in turn,
// as a kill would: the next run puts the archive back and says so, and
// readers see the archive before or after the update, never a broken one.
// The runs use varnol with the write-failure hook
// (tests/support/varnol_with_write_faults.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli_fixture.h"
#include "merge_cli_fixture.h"
#include "platform/file.h"

namespace varnol {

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

void prepareFiles(const mergecli::OpenScratchDir& dir, const Bytes& original) {
    writeFile(dir.file("data.grf"), original);
    writePatch(dir.file("patch.gpf"), 0x200,
               {{"data\\a.txt", noise(100, 4)}, {"data\\new.txt", noise(30, 5)}, {"data\\z.txt", noise(900, 6)}});
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\b.txt", noise(500, 2)}, {"data\\c.txt", noise(7, 7)}});
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string rolledBackLine(const std::string& path) {
    return path + " is as it was before: the update stopped and what it had written was put back.\n";
}

std::string recoveredLine(const std::string& path) {
    return path + " is put back as it was before an interrupted update.\n";
}

// What a reader sees of the archive in dir: the listing and every extracted
// file, by plain varnol.
struct Seen {
    std::string listing;
    std::map<std::string, std::string> files;
};

Seen seenBy(const std::string& dir, const std::string& listing, const std::string& outName) {
    Seen seen;
    seen.listing = listing;
    cli::makeDirectories(dir + "/" + outName);
    const cli::RunResult run = cli::runUnderTest(cli::programUnderTest().varnol, dir, {"-o", outName, "data.grf"}, {});
    EXPECT_EQ(run.status, 0) << run.out;
    seen.files = cli::snapshot(dir + "/" + outName);
    cli::removeTree(dir + "/" + outName);
    return seen;
}

std::string listingOf(const std::string& dir) {
    const cli::RunResult run = cli::runUnderTest(cli::programUnderTest().varnol, dir, {"-t", "data.grf"}, {});
    EXPECT_EQ(run.status, 0) << run.out;
    return run.out;
}

}  // namespace

class WriteFaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(WriteFaultSweep, EveryFailedWriteIsReportedWithStatus255) {
    const SweepCase& c = GetParam();
    mergecli::OpenScratchDir dir;
    const Bytes original = targetArchive(c.targetVersion);
    const auto prepare = [&]() { prepareFiles(dir, original); };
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
            const std::string shown = cli::shownPath(dir.file("data.grf"));
            EXPECT_NE(run.out.find("can not write " + shown + ": Input/output error.\n"), std::string::npos) << step;
            EXPECT_NE(run.out.find(rolledBackLine(shown)), std::string::npos) << step;
            EXPECT_EQ(readFile(dir.file("data.grf")), original) << step;
            EXPECT_FALSE(cli::exists(dir.file("data.grf-journal"))) << step;
        } else {
            EXPECT_EQ(run.status, 0) << step;
            EXPECT_EQ(readFile(dir.file("data.grf")), expected) << step;
            reachedTheEnd = true;
        }
    }
    EXPECT_TRUE(reachedTheEnd);
}

TEST_P(WriteFaultSweep, EveryAbruptStopIsPutBackByTheNextRun) {
    const SweepCase& c = GetParam();
    mergecli::OpenScratchDir dir;
    const Bytes original = targetArchive(c.targetVersion);
    const std::string shown = cli::shownPath(dir.file("data.grf"));
    const std::string& program = cli::programUnderTest().varnolWithFaults;
    // What readers see before and after a run without a stop.
    prepareFiles(dir, original);
    const Seen before = seenBy(dir.path(), listingOf(dir.path()), "before");
    const cli::RunResult clean = cli::runUnderTest(program, dir.path(), c.args, {});
    ASSERT_EQ(clean.status, 0) << clean.out;
    const Bytes expected = readFile(dir.file("data.grf"));
    const Seen after = seenBy(dir.path(), listingOf(dir.path()), "after");
    ASSERT_NE(before.listing, after.listing);

    bool reachedTheEnd = false;
    for (int n = 1; n < 100 && !reachedTheEnd; ++n) {
        prepareFiles(dir, original);
        // The stopped run's standard error is not looked at: under Wine, a
        // thread of a process that ends at once can print Wine's own
        // complaint there ("wine client error: ...") as the process goes.
        cli::RunResult run = cli::runCommand(cli::commandLine(program, c.args), dir.path(),
                                             {"VARNOL_STOP_AT=" + std::to_string(n)});
        run.out = cli::consoleText(run.out);
        const std::string step = std::string(c.label) + ", stopped at " + std::to_string(n) + ":\n" + run.out;
        if (!cli::stoppedAsAsked(run)) {
            // Its standard error is shown only when the run did not end as it should.
            EXPECT_EQ(run.status, 0) << step << "standard error:\n" << run.err;
            EXPECT_EQ(readFile(dir.file("data.grf")), expected) << step;
            reachedTheEnd = true;
            continue;
        }
        // The first reader after the stop puts the archive back, in one line.
        const bool journalLeft = cli::exists(dir.file("data.grf-journal"));
        const cli::RunResult listed =
            cli::runUnderTest(cli::programUnderTest().varnol, dir.path(), {"-t", "data.grf"}, {});
        EXPECT_EQ(listed.status, 0) << step;
        const std::string recovered = journalLeft ? recoveredLine(shown) : "";
        ASSERT_EQ(listed.out.substr(0, recovered.size()), recovered) << step;
        const std::string listing = listed.out.substr(recovered.size());
        EXPECT_FALSE(cli::exists(dir.file("data.grf-journal"))) << step;
        const Bytes now = readFile(dir.file("data.grf"));
        const Seen& state = now == expected ? after : before;
        EXPECT_TRUE(now == original || now == expected) << step;
        EXPECT_EQ(listing, state.listing) << step;
        const Seen seen = seenBy(dir.path(), listingOf(dir.path()), "seen");
        EXPECT_EQ(seen.files, state.files) << step;
        EXPECT_EQ(readFile(dir.file("data.grf")), now) << step << "a second reader changes nothing";
    }
    EXPECT_TRUE(reachedTheEnd);
}

namespace {

// The smallest piece a disk writes whole (a page is several of them); the
// fixtures are a few of them long.
constexpr size_t kPage = 512;

// An archive as a power loss can leave it after the update was stopped at
// once: none of its writes were flushed, so each piece inside the old length
// holds either its old bytes or what the stopped update left there, and
// the file ends anywhere between the old and the stopped length.
Bytes lostPages(const Bytes& original, const Bytes& stopped, int pattern) {
    Bytes state = stopped;
    for (size_t page = 0; page * kPage < original.size(); ++page) {
        const bool old = pattern == 0 || (pattern == 1 && page % 2 == 0) || (pattern == 2 && page % 2 == 1);
        if (!old) continue;
        const size_t from = page * kPage;
        const size_t to = std::min(original.size(), from + kPage);
        std::copy(original.begin() + static_cast<long>(from), original.begin() + static_cast<long>(to),
                  state.begin() + static_cast<long>(from));
    }
    if (pattern == 1) state.resize(original.size() + (stopped.size() - original.size()) / 2);
    return state;
}

}  // namespace

TEST_P(WriteFaultSweep, EveryPowerLossStateIsPutBack) {
    const SweepCase& c = GetParam();
    mergecli::OpenScratchDir dir;
    const Bytes original = targetArchive(c.targetVersion);
    const std::string shown = cli::shownPath(dir.file("data.grf"));
    const std::string& program = cli::programUnderTest().varnolWithFaults;
    int states = 0;
    bool reachedTheEnd = false;
    for (int n = 1; n < 100 && !reachedTheEnd; ++n) {
        prepareFiles(dir, original);
        const cli::RunResult run = cli::runCommand(cli::commandLine(program, c.args), dir.path(),
                                                   {"VARNOL_STOP_AT=" + std::to_string(n)});
        if (!cli::stoppedAsAsked(run)) {
            reachedTheEnd = true;
            continue;
        }
        if (!cli::exists(dir.file("data.grf-journal"))) continue;
        const Bytes stopped = readFile(dir.file("data.grf"));
        const Bytes journal = readFile(dir.file("data.grf-journal"));
        ASSERT_GE(stopped.size(), original.size());
        for (int pattern = 0; pattern < 3; ++pattern) {
            const std::string step = std::string(c.label) + ", stopped at " + std::to_string(n) + ", pages " +
                                     std::to_string(pattern);
            // The state is written in place: the file stays the same file.
            writeFile(dir.file("data.grf"), lostPages(original, stopped, pattern));
            writeFile(dir.file("data.grf-journal"), journal);
            const cli::RunResult listed =
                cli::runUnderTest(cli::programUnderTest().varnol, dir.path(), {"-t", "data.grf"}, {});
            EXPECT_EQ(listed.status, 0) << step << "\n" << listed.out;
            EXPECT_EQ(listed.out.rfind(recoveredLine(shown), 0), 0u) << step << "\n" << listed.out;
            EXPECT_EQ(readFile(dir.file("data.grf")), original) << step;
            EXPECT_FALSE(cli::exists(dir.file("data.grf-journal"))) << step;
            ++states;
        }
    }
    EXPECT_TRUE(reachedTheEnd);
    EXPECT_GT(states, 0) << "some stops leave a journal";
}

// Every checked allocation of the update made to fail in turn, as an
// exhausted memory would: each run either ends with status 0 and the archive
// the update should give, or reports what it could not have memory for,
// puts the archive back byte for byte and ends with status 255.
TEST_P(WriteFaultSweep, EveryFailedAllocationPutsTheArchiveBack) {
    const SweepCase& c = GetParam();
    mergecli::OpenScratchDir dir;
    const Bytes original = targetArchive(c.targetVersion);
    const std::string shown = cli::shownPath(dir.file("data.grf"));
    const std::string& program = cli::programUnderTest().varnolWithFaults;
    prepareFiles(dir, original);
    const cli::RunResult clean = cli::runUnderTest(program, dir.path(), c.args, {});
    ASSERT_EQ(clean.status, 0) << clean.out;
    const Bytes expected = readFile(dir.file("data.grf"));

    int failures = 0;
    bool reachedTheEnd = false;
    for (int n = 1; n < 100 && !reachedTheEnd; ++n) {
        prepareFiles(dir, original);
        const cli::RunResult run =
            cli::runUnderTest(program, dir.path(), c.args, {"VARNOL_FAIL_ALLOCATION=" + std::to_string(n)});
        const std::string step = std::string(c.label) + ", allocation " + std::to_string(n) + ":\n" + run.out;
        if (run.err != "allocation " + std::to_string(n) + " failed as asked\n") {
            EXPECT_TRUE(endsWith(run.err, " allocations, none failed\n")) << step << run.err;
            EXPECT_EQ(run.status, 0) << step;
            EXPECT_EQ(readFile(dir.file("data.grf")), expected) << step;
            reachedTheEnd = true;
            continue;
        }
        ++failures;
        EXPECT_FALSE(cli::exists(dir.file("data.grf-journal"))) << step;
        if (run.status == 0 && run.out == clean.out) {
            // Only the early start of the index went without memory: it is built at the end.
            EXPECT_EQ(readFile(dir.file("data.grf")), expected) << step;
            continue;
        }
        EXPECT_EQ(readFile(dir.file("data.grf")), original) << step;
        EXPECT_EQ(run.status, 255) << step;
        // One line names what had no memory; the archive is put back when
        // anything was written.
        // A subtraction asks for a repack either way.
        std::string out = run.out;
        const std::string repack = "Please repack " + shown + ".\n";
        if (endsWith(out, repack)) out.resize(out.size() - repack.size());
        const size_t firstEnd = out.find('\n') + 1;
        const std::string first = out.substr(0, firstEnd);
        const std::string rest = out.substr(firstEnd);
        const bool compressLine = first.rfind("can not compress ", 0) == 0 && first.find(" for " + shown + ".\n") !=
                                                                                   std::string::npos;
        const bool memoryLine = first == "can not write " + shown + ": " + std::strerror(ENOMEM) + ".\n" ||
                                first == "can not compress the index of " + shown + ".\n";
        EXPECT_TRUE(compressLine || memoryLine) << step;
        EXPECT_TRUE(rest.empty() || rest == rolledBackLine(shown)) << step;
    }
    EXPECT_TRUE(reachedTheEnd);
    EXPECT_GT(failures, 0) << "the update checks its allocations";
}

INSTANTIATE_TEST_SUITE_P(
    InPlace, WriteFaultSweep,
    ::testing::Values(SweepCase{"mergeIntoVersion1", 0x103, {"-a", "patch.gpf", "data.grf"}},
                      SweepCase{"mergeIntoVersion2", 0x200, {"-a", "patch.gpf", "data.grf"}},
                      SweepCase{"subtractWithComparison", 0x200, {"-s", "data.grf", "other.gpf"}},
                      SweepCase{"subtractByNameVersion1", 0x103, {"-S", "data.grf", "other.gpf"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace varnol
