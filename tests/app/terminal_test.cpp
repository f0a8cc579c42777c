// On a terminal, entry names in console lines are shown in the locale's
// character set (converted from EUC-KR where they convert); redirected output
// keeps their bytes. A -m text typed in the locale's character set matches
// the EUC-KR names it converts to; one that does not convert is matched as
// bytes.
#include "terminal_run.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::fileEntry;
using cli::RunResult;

const std::string kHangulEucKr = "\xB0\xA1";       // one syllable in EUC-KR
const std::string kHangulUtf8 = "\xEA\xB0\x80";    // the same in UTF-8

// Runs varnol with standard output on a new pseudo-terminal (in raw mode, so
// that the lines arrive as written) and returns what it printed there.
RunResult runOnTerminal(const std::string& directory, const std::vector<std::string>& args, const std::string& lang) {
    const cli::TerminalRun run = cli::runWithTerminal(directory, args, true, lang, {true, false});
    RunResult result;
    result.out = run.terminal;
    result.status = run.status;
    return result;
}

// A Windows program meets no Unix terminal, and the C runtime of Windows has
// no UTF-8 locale: those cases are this system's only. (A Windows console
// shows the ANSI bytes; with LANG=.949 they are EUC-KR already.)
struct TerminalCase {
    const char* label;
    bool terminal;
    const char* lang;
    std::vector<std::string> args;  // the archive is added at the end
    std::string expectedOut;
    bool onWindows = false;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.label; }

class TerminalNames : public CliTest, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalNames, AreShownAndMatchedInTheLocalesCharacterSet) {
    const TerminalCase& c = GetParam();
    if (cli::windowsPrograms() && !c.onWindows) GTEST_SKIP() << "no such case for a Windows program";
    std::vector<std::string> args = c.args;
    args.push_back(archive("names.grf", {fileEntry(kHangulEucKr + ".txt", "k"), fileEntry("plain.txt", "p")}));
    const RunResult result =
        c.terminal ? runOnTerminal(work_, args, c.lang) : run(args, {std::string("LANG=") + c.lang});
    EXPECT_EQ(result.out, c.expectedOut);
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalNames,
    ::testing::Values(
        TerminalCase{"listOnAUtf8Terminal", true, "C.UTF-8", {"-t"},
                     "1\tplain.txt\n2\t" + kHangulUtf8 + ".txt\n"},
        TerminalCase{"listRedirected", false, "C.UTF-8", {"-t"}, "1\tplain.txt\n2\t" + kHangulEucKr + ".txt\n", true},
        TerminalCase{"listOnATerminalWithoutHangul", true, "C", {"-t"},
                     "1\tplain.txt\n2\t" + kHangulEucKr + ".txt\n"},
        TerminalCase{"extractionLinesOnATerminal", true, "C.UTF-8", {"-m", kHangulUtf8, "-o", "."},
                     "Now extract " + kHangulUtf8 + ".txt\n"},
        TerminalCase{"typedUtf8MatchesEucKr", false, "C.UTF-8", {"-t", "-m", kHangulUtf8},
                     "2\t" + kHangulEucKr + ".txt\n"},
        TerminalCase{"eucKrBytesStillMatch", false, "C.UTF-8", {"-t", "-m", kHangulEucKr},
                     "2\t" + kHangulEucKr + ".txt\n", true},
        TerminalCase{"unconvertibleTextIsMatchedAsBytes", false, "C", {"-t", "-m", kHangulUtf8}, "", true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace varnol
