// The progress line of long commands: on a terminal it appears on standard
// error and is wiped at the end, and console lines printed on the same
// terminal never mix with it; redirected, standard error stays empty.
#include "terminal_run.h"

namespace {

using cli::CliTest;
using cli::fileEntry;
using cli::RunResult;
using cli::linesOf;
using cli::runWithTerminal;
using cli::screenOf;
using cli::TerminalRun;

class ProgressOnTerminal : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (cli::windowsPrograms()) GTEST_SKIP() << "a Windows program meets no Unix terminal";
    }
    std::string threeFiles() {
        return archive("three.grf", {fileEntry("data\\a.txt", std::string(3000, 'a')),
                                     fileEntry("data\\b.txt", std::string(2000, 'b')),
                                     fileEntry("data\\c.txt", "c")});
    }
};

const char kExtractLines[] = "Now extract 1/3\nNow extract 2/3\nNow extract 3/3\n";

TEST_F(ProgressOnTerminal, AppearsOnTheTerminalAndIsWipedAtTheEnd) {
    const TerminalRun result = runWithTerminal(work_, {"-o", ".", threeFiles()}, false);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.piped, kExtractLines);  // standard output keeps its bytes
    // Drawn as soon as the first entry is written, with the entries and bytes.
    EXPECT_NE(result.terminal.find("\r1/3 entries, 2.9 KiB of 4.9 KiB, 0:00 elapsed"), std::string::npos)
        << result.terminal;
    // Wiped: the terminal shows nothing of it.
    EXPECT_EQ(screenOf(result.terminal), std::vector<std::string>{""}) << result.terminal;
}

TEST_F(ProgressOnTerminal, ConsoleLinesOnTheSameTerminalNeverMixWithIt) {
    const TerminalRun result = runWithTerminal(work_, {"-o", ".", threeFiles()}, true);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.terminal.find("entries"), std::string::npos) << result.terminal;
    // Every console line stands alone, and the last line is empty again.
    EXPECT_EQ(screenOf(result.terminal), linesOf(kExtractLines)) << result.terminal;
}

TEST_F(ProgressOnTerminal, ReportLinesOfTheVerifyCommandNeverMixWithIt) {
    const std::string damaged = archive("damaged.grf", {fileEntry("data\\good.txt", std::string(500, 'g')),
                                                        cli::corruptEntry("data\\bad.txt", "broken")});
    const RunResult plain = run({"-V", damaged});
    const TerminalRun result = runWithTerminal(work_, {"-V", damaged}, true);
    EXPECT_EQ(result.status, plain.status);
    EXPECT_NE(result.terminal.find("/2 entries, "), std::string::npos) << result.terminal;
    EXPECT_EQ(screenOf(result.terminal), linesOf(plain.out)) << result.terminal;
}

// Each run of text the terminal got between its control bytes: what one
// drawing of the line put on screen at once.
std::vector<std::string> drawnRuns(const std::string& bytes) {
    std::vector<std::string> runs(1);
    for (const char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\b') {
            if (!runs.back().empty()) runs.emplace_back();
        } else {
            runs.back().push_back(c);
        }
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

TEST_F(ProgressOnTerminal, FitsANarrowTerminalWithoutWrapping) {
    cli::TerminalSetup narrow;
    narrow.columns = 30;
    const TerminalRun result = runWithTerminal(work_, {"-o", ".", threeFiles()}, false, "C", narrow);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.piped, kExtractLines);
    const std::vector<std::string> runs = drawnRuns(result.terminal);
    ASSERT_FALSE(runs.empty()) << result.terminal;
    for (const std::string& run : runs) EXPECT_LT(run.size(), 30u) << "\"" << run << "\" in " << result.terminal;
    // The time taken and the bytes made room for the count and the time left.
    EXPECT_EQ(runs[0].rfind("1/3 entries, ", 0), 0u) << runs[0];
    EXPECT_NE(runs[0].find(" left"), std::string::npos) << runs[0];
    EXPECT_EQ(screenOf(result.terminal), std::vector<std::string>{""}) << result.terminal;
}

TEST_F(ProgressOnTerminal, CountsTheEntriesAsTheExtractLinesDo) {
    // A directory entry first: the lines number it, so the line counts it.
    const std::string grf = archive("d.grf", {cli::directoryEntry("data\a"), fileEntry("data\b.txt", "bbb")});
    const TerminalRun result = runWithTerminal(work_, {"-o", ".", grf}, false);
    EXPECT_EQ(result.piped, "No.1 is directory\nNow extract 2/2\n");
    const std::vector<std::string> runs = drawnRuns(result.terminal);
    ASSERT_FALSE(runs.empty()) << result.terminal;
    EXPECT_EQ(runs[0].rfind("1/2 entries, ", 0), 0u) << result.terminal;
}

// Redirected standard error gets nothing, whichever long command runs.
struct QuietCase {
    const char* label;
    std::vector<std::string> args;  // "ARCHIVE" and "PATCH" stand for the fixtures
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.label; }

class ProgressWhenRedirected : public CliTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(ProgressWhenRedirected, LeavesStandardErrorEmpty) {
    const std::string base = archive("base.grf", {fileEntry("data\\a.txt", "aaa"), fileEntry("data\\b.txt", "bb")});
    const std::string patch = archive("patch.gpf", {fileEntry("data\\b.txt", "new b")});
    cli::makeDirectories(work_ + "/data/sub");
    cli::writeFile(work_ + "/data/sub/x.txt", "x");
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg == "ARCHIVE" ? base : arg == "PATCH" ? patch : arg);
    }
    const RunResult result = run(args);  // standard error is a pipe
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ProgressWhenRedirected,
    ::testing::Values(QuietCase{"extract", {"-o", ".", "ARCHIVE"}}, QuietCase{"merge", {"-a", "PATCH", "ARCHIVE"}},
                      QuietCase{"subtract", {"-s", "ARCHIVE", "PATCH"}}, QuietCase{"repack", {"-R", "ARCHIVE"}},
                      QuietCase{"verify", {"-V", "ARCHIVE"}}, QuietCase{"makePatch", {"-p"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
