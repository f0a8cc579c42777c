// The progress line of long commands: on a terminal it appears on standard
// error and is wiped at the end, and console lines printed on the same
// terminal never mix with it; redirected, standard error stays empty.
#include "terminal_run.h"

namespace varnol {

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

// Standard error on a new pseudo-terminal, standard output on a pipe that is
// read only after the program has been sent signal, once the progress line
// is on the terminal: the program cannot end first when it prints more than
// the pipe and its own buffer hold.
TerminalRun interruptedRun(const std::string& directory, const std::vector<std::string>& args, int signal) {
    TerminalRun result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    int pipeEnds[2];
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pseudo-terminal or pipe: " << std::strerror(errno);
        return result;
    }
    const std::string slaveName = ::ptsname(master);
    std::vector<std::string> all = {VARNOL_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char lang[] = "LANG=C";
    char* envp[] = {lang, nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);
        if (slave < 0) ::_exit(120);
        ::dup2(slave, 2);
        ::dup2(pipeEnds[1], 1);
        ::close(master);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        if (::chdir(directory.c_str()) != 0) ::_exit(121);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(122);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    bool signalled = false;
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            result.terminal.append(buffer, static_cast<size_t>(got));
        } else if (!(got < 0 && errno == EINTR)) {
            break;
        }
        if (!signalled && result.terminal.find("entries") != std::string::npos) {
            ::kill(child, signal);
            signalled = true;
        }
    }
    EXPECT_TRUE(signalled) << "no progress line came: " << result.terminal;
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) {
            result.piped.append(buffer, static_cast<size_t>(got));
        } else if (!(got < 0 && errno == EINTR)) {
            break;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    ::close(pipeEnds[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return result;
}

TEST_F(ProgressOnTerminal, AnInterruptWipesIt) {
    // 6000 lines of "Now extract i/6000": more than the pipe and the
    // program's buffer of standard output take.
    std::vector<cli::FixtureEntry> entries;
    for (int i = 0; i < 6000; ++i) entries.push_back(fileEntry("f" + std::to_string(100000 + i), "x"));
    const std::string grf = archive("many.grf", entries);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string out = work_ + "/out" + std::to_string(signal);
        cli::makeDirectories(out);
        const TerminalRun result = interruptedRun(work_, {"-o", out, grf}, signal);
        EXPECT_EQ(result.status, 1000 + signal) << "ended by the signal";
        EXPECT_NE(result.terminal.find(" entries, "), std::string::npos) << result.terminal;
        EXPECT_EQ(screenOf(result.terminal), std::vector<std::string>{""}) << result.terminal;
    }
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

}  // namespace varnol
