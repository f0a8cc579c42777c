// The command line of varnol: option scanning, archive arguments, the usage
// text and the choice of the one command that runs.
#include <cctype>
#include <filesystem>

#include "cli_fixture.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::fileEntry;
using cli::RunResult;

// The usage text after its first line; every %s stands for argv[0].
std::string usageBody(const std::string& program) {
    const char* lines[] = {
        "Usage:\n\t%s [-fituk] [-m STR] [-o DIR] PAK/GRF/GPF_file1 ...\n",
        "\t  If you execute with no options,\n",
        "\t  extract all files in current directory.\n",
        "\tor, %s -p -k or -P -k\n",
        "\tor, %s -9 [[-p or -P] -l listfilename -T taiofilename]\n",
        "\tor, %s -a GPF_file GRF_file\n",
        "\tor, %s -C GRF/GPF_file\n",
        "\tor, %s -E PAK/GRF/GPF_file\n",
        "\tor, %s -s|-S GRF_orig GRF/GPF_file\n\n",
        "\tor, %s -h\n\n",
        "Options:\n",
        "  -9        Can make patch on Win98/ME.\n",
        "  -a GPF    Patch GPF file to GRF file.\n",
        "  -f        Force extract. If exist file of same filename,\n",
        "            old file is overwritten.\n",
        "  -i        If this option is setted in extract, filename chages to ID.\n",
        "            If you use Win98/ME and extract GRF/GPF, you must set this opt.\n",
        "  -k        Extract/Make in Hangle(use Unicode.\n",
        "             UTF-16LE in Windows. UTF-8 in Linux)\n",
        "            If use -u and -k same time, -kk is NOT effective.\n",
        "  -m STR    Extract or list ONLY files that\n",
        "            matched a part of filename with STRing.\n",
        "  -u        Use extracted data in **.\n",
        "  -o DIR    Extract in indicated DIRectory.\n",
        "  -t        List files. NOT extract.\n",
        "  -p -k     Make patch file \"update.gpf\" in version 2.\n",
        "  -P -k     Make patch file \"update.gpf\" in version 1.\n",
        "            It is needed files are in \"data\" directory.\n",
        "  -C        Character viewer mode.\n",
        "  -E        Easy mode. But ...\n",
        "  -s GRF_O  Subtruct GRF/GPF from GRF_O with data comparison.\n",
        "  -S GRF_O  Subtrcut GRF/GPF from GRF_O without data comparison.\n\n",
        "  -h        Show this.\n\n",
        "\tor, %s -R [-D] GRF/GPF_file ...\n",
        "\tor, %s -V PAK/GRF/GPF_file ...\n",
        "\tor, %s -X STR [-f] [-o DIR] PAK/GRF/GPF_file ...\n\n",
        "  -R        Repack: rewrite each archive without the bytes no entry uses.\n",
        "  -D        With -R, drop damaged entries instead of refusing to repack.\n",
        "  -V        Verify: read every entry, list the damaged ones. Writes nothing.\n",
        "  -X STR    Export the SPR files whose name contains STR as PNG pictures:\n",
        "            their frames, and their ACT's frames as the viewer draws them.\n\n",
    };
    std::string text;
    for (const char* line : lines) {
        std::string piece = line;
        const size_t at = piece.find("%s");
        if (at != std::string::npos) piece.replace(at, 2, program);
        text += piece;
    }
    return text;
}

// True when text follows shape: 'A' an upper-case letter, 'a' a lower-case
// letter, '9' a digit, '_' a digit or a space, anything else itself.
bool hasShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (shape[i]) {
        case 'A': if (!std::isupper(c)) return false; break;
        case 'a': if (!std::islower(c)) return false; break;
        case '9': if (!std::isdigit(c)) return false; break;
        case '_': if (!std::isdigit(c) && c != ' ') return false; break;
        default: if (text[i] != shape[i]) return false;
        }
    }
    return true;
}

// True when some line of text starts with digits followed by a TAB, as the
// lines of the list command do.
bool hasListLine(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t i = start;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start && i < text.size() && text[i] == '\t') return true;
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

class Usage : public CliTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(Usage, PrintsTheWholeTextAndEndsWithZero) {
    std::vector<std::string> args = GetParam();
    for (std::string& arg : args) {
        if (arg == "@missing") arg = archives_ + "/missing.grf";
    }
    const RunResult result = run(args);
    EXPECT_EQ(result.status, 0);
    const size_t bodyStart = result.out.find("Usage:\n");
    ASSERT_NE(bodyStart, std::string::npos) << result.out;
    // The first line names the build date and time ("Aug 31 2004", "21:09:33").
    const std::string firstLine = result.out.substr(0, bodyStart);
    const std::string prefix = "This program extract PAK/GRF/GPF file of **. Build ";
    EXPECT_EQ(firstLine.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(firstLine.size() >= prefix.size() &&
                hasShape(firstLine.substr(prefix.size()), "Aaa _9 9999 99:99:99.\n\n"))
        << firstLine;
    EXPECT_EQ(result.out.substr(bodyStart), usageBody(cli::shownPath(cli::programUnderTest().varnol)));
    // Usage ends the run before any archive is opened or any command runs.
    EXPECT_TRUE(cli::snapshot(work_).empty());
}

INSTANTIATE_TEST_SUITE_P(Options, Usage,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"-h"},
                                           std::vector<std::string>{"-t", "-h"},
                                           std::vector<std::string>{"-fh"},
                                           std::vector<std::string>{"-h", "@missing"},
                                           std::vector<std::string>{"-p", "-h"}));

// One command line, with @A for the test archive, @N for a file that is no
// archive, @B for an archive whose index cannot be inflated and @W for the
// current directory (as an absolute path).
struct ScanCase {
    const char* label;
    std::vector<std::string> args;
    std::string expectedOut;
    int expectedStatus;
    bool extracts;  // the run extracts the test archive into the current directory
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

const std::string kListing = "1\tdata\\one.txt\n2\ttwo.txt\n";
const std::string kExtraction = "Now extract 1/2\nNow extract 2/2\n";

class OptionScanning : public CliTest, public ::testing::WithParamInterface<ScanCase> {
protected:
    // The marks replaced by their paths; shown: as the program shows them.
    std::string expand(std::string text, bool shown = false) {
        const std::pair<std::string, std::string> marks[] = {
            {"@A", archives_ + "/pair.grf"},
            {"@N", archives_ + "/notes.txt"},
            {"@B", archives_ + "/broken.grf"},
            {"@W", work_},
        };
        for (const auto& [mark, value] : marks) {
            if (shown) {
                text = cli::withShownPaths(text, mark, value);
                continue;
            }
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
                text.replace(at, mark.size(), value);
            }
        }
        return text;
    }
};

TEST_P(OptionScanning, RunsTheExpectedCommand) {
    const ScanCase& c = GetParam();
    archive("pair.grf", {fileEntry("two.txt", "two"), fileEntry("data\\one.txt", "one")});
    cli::writeFile(archives_ + "/notes.txt", "just some notes, no archive\n");
    // A version-2 header whose index is no zlib stream.
    std::string broken = cli::archiveHeader(0, 0, 8, 0x200);
    cli::putLe32(broken, 12);
    cli::putLe32(broken, 40);
    broken += "not a stream";
    cli::writeFile(archives_ + "/broken.grf", broken);

    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(expand(arg));
    const RunResult result = run(args);
    EXPECT_EQ(result.out, expand(c.expectedOut, true));
    EXPECT_EQ(result.status, c.expectedStatus);

    std::map<std::string, std::string> expectedTree;
    if (c.extracts) {
        expectedTree = {{"data", "<dir>"}, {"data/one.txt", "one"}, {"two.txt", "two"}};
    }
    EXPECT_EQ(cli::snapshot(work_), expectedTree);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionScanning,
    ::testing::Values(
        ScanCase{"list", {"-t", "@A"}, kListing, 0, false},
        ScanCase{"lone dash ends the options", {"-t", "-", "@A"}, kListing, 0, false},
        ScanCase{"double dash ends the options", {"-t", "--", "@A"}, kListing, 0, false},
        ScanCase{"option after double dash is an archive", {"--", "-t", "@A"},
                 "file @W/-t not found.\n" + kExtraction, 1, true},
        ScanCase{"option after the first archive is an archive", {"@A", "-t"},
                 "file @W/-t not found.\n" + kExtraction, 1, true},
        ScanCase{"options after an archive are archives", {"-t", "@A", "-m", "two"},
                 "file @W/-m not found.\nfile @W/two not found.\n" + kListing, 1, false},
        ScanCase{"undefined letter drops the rest of its group", {"-xt", "@A"}, kExtraction, 0, true},
        ScanCase{"undefined letter after a valid one", {"-tx", "@A"}, kListing, 0, false},
        ScanCase{"undefined option alone is ignored", {"-t", "-Z", "@A"}, kListing, 0, false},
        ScanCase{"grouped option takes the next argument", {"-tm", "two", "@A"}, "2\ttwo.txt\n", 0, false},
        ScanCase{"argument in the same word", {"-tmone", "@A"}, "1\tdata\\one.txt\n", 0, false},
        ScanCase{"later -m wins", {"-m", "one", "-m", "two", "-t", "@A"}, "2\ttwo.txt\n", 0, false},
        ScanCase{"missing argument is ignored", {"-t", "-m"}, "", 0, false},
        ScanCase{"list of an empty set", {"-t"}, "", 0, false},
        ScanCase{"-u cancels -k: no reports", {"-u", "-k", "-t", "@A"}, kListing, 0, false},
        ScanCase{"-k -u in either order", {"-ku", "-t", "@A"}, kListing, 0, false},
        ScanCase{"missing archive is reported and skipped", {"-t", "missing.grf", "@A"},
                 "file @W/missing.grf not found.\n" + kListing, 1, false},
        ScanCase{"archive path folded lexically", {"-t", "no/such/../../missing.grf"},
                 "file @W/missing.grf not found.\n", 1, false},
        ScanCase{"file that is no archive", {"-t", "@N", "@A"}, "file is not .grf file.\n" + kListing, 1,
                 false},
        ScanCase{"unreadable index ends the run at once", {"-t", "@B", "@A"}, "index uncompress failed.\n",
                 255, false},
        ScanCase{"extract by default", {"@A"}, kExtraction, 0, true}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return "case" + std::to_string(info.index); });

// -k with -t writes the two reports; -u in the same command line cancels that
// (the table above checks that nothing at all is written then).
TEST_F(CliTest, ListWithHangleWritesTheReports) {
    const std::string a = archive("pair.grf", {fileEntry("two.txt", "two")});
    const RunResult result = run({"-k", "-t", a});
    EXPECT_EQ(result.out, "1\ttwo.txt\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(cli::exists(work_ + "/filelist.txt"));
    EXPECT_TRUE(cli::exists(work_ + "/hangle.html"));
}

// A file of the same name as an entry exists; whether -f took effect shows
// in the message and the file's contents.
struct ForceCase {
    std::vector<std::string> options;
    bool forced;
};

void PrintTo(const ForceCase& c, std::ostream* os) { *os << cli::joinArguments(c.options); }

class ForceGrouping : public CliTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceGrouping, UndefinedLetterDropsTheLettersAfterIt) {
    const std::string a = archive("one.grf", {fileEntry("two.txt", "fresh")});
    cli::writeFile(work_ + "/two.txt", "old");
    std::vector<std::string> args = GetParam().options;
    args.push_back(a);
    const RunResult result = run(args);
    EXPECT_EQ(result.status, 0);
    if (GetParam().forced) {
        EXPECT_EQ(result.out, "Now extract 1/1\n");
        EXPECT_EQ(cli::readFile(work_ + "/two.txt"), "fresh");
    } else {
        EXPECT_EQ(result.out, "Now extract 1/1\ntwo.txt is exist.\n");
        EXPECT_EQ(cli::readFile(work_ + "/two.txt"), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ForceGrouping,
                         ::testing::Values(ForceCase{{}, false}, ForceCase{{"-f"}, true},
                                           ForceCase{{"-xf"}, false}, ForceCase{{"-fx"}, true},
                                           ForceCase{{"-x", "-f"}, true}));

// "\xB0\xA1" is the EUC-KR form of U+AC00, "\xEA\xB0\x80" in UTF-8. Without -k the
// name is the entry's bytes in the local code page (ansiName).
struct HangleForceCase {
    std::vector<std::string> options;
    std::string expectedOut;
    std::map<std::string, std::string> expectedTree;
};

void PrintTo(const HangleForceCase& c, std::ostream* os) { *os << cli::joinArguments(c.options); }

class HangleForceGrouping : public CliTest, public ::testing::WithParamInterface<HangleForceCase> {};

TEST_P(HangleForceGrouping, GroupedLettersEachTakeEffect) {
    const std::string a = archive("k.grf", {fileEntry("\xB0\xA1.txt", "new")});
    cli::writeFile(work_ + "/\xEA\xB0\x80.txt", "old");
    std::vector<std::string> args = GetParam().options;
    args.push_back(a);
    const RunResult result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, GetParam().expectedOut);
    EXPECT_EQ(cli::snapshot(work_), GetParam().expectedTree);
}

INSTANTIATE_TEST_SUITE_P(
    Options, HangleForceGrouping,
    ::testing::Values(
        HangleForceCase{{"-fk"}, "Now extract 1/1\n", {{"\xEA\xB0\x80.txt", "new"}}},
        HangleForceCase{{"-kf"}, "Now extract 1/1\n", {{"\xEA\xB0\x80.txt", "new"}}},
        HangleForceCase{{"-k"},
                        "Now extract 1/1\n\xB0\xA1.txt is exist.\n",
                        {{"\xEA\xB0\x80.txt", "old"}}},
        HangleForceCase{{"-f"},
                        "Now extract 1/1\n",
                        {{"\xEA\xB0\x80.txt", "old"}, {cli::ansiName("\xB0\xA1.txt"), "new"}}},
        HangleForceCase{{"-fku"},
                        "Now extract 1/1\n",
                        {{"\xEA\xB0\x80.txt", "old"}, {cli::ansiName("\xB0\xA1.txt"), "new"}}}));

// Every spelling of -o names the same directory; "." and ".." are folded
// without looking at the disk, so a missing intermediate directory is fine.
class OutputDirectorySpelling : public CliTest,
                                public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(OutputDirectorySpelling, ExtractsIntoOut) {
    const std::string a = archive("pair.grf", {fileEntry("two.txt", "two"), fileEntry("data\\one.txt", "one")});
    cli::makeDirectories(work_ + "/out");
    std::vector<std::string> args;
    for (const std::string& arg : GetParam()) args.push_back(arg == "@W" ? work_ : arg);
    args.push_back(a);
    const RunResult result = run(args);
    EXPECT_EQ(result.out, kExtraction);
    EXPECT_EQ(result.status, 0);
    const std::map<std::string, std::string> expected = {
        {"out", "<dir>"}, {"out/data", "<dir>"}, {"out/data/one.txt", "one"}, {"out/two.txt", "two"}};
    EXPECT_EQ(cli::snapshot(work_), expected);
}

INSTANTIATE_TEST_SUITE_P(Options, OutputDirectorySpelling,
                         ::testing::Values(std::vector<std::string>{"-oout"},
                                           std::vector<std::string>{"-o", "out"},
                                           std::vector<std::string>{"-o", "out/"},
                                           std::vector<std::string>{"-o", "./none/../out"},
                                           std::vector<std::string>{"-o", "../work/./out"},
                                           std::vector<std::string>{"-fo", "out"},
                                           std::vector<std::string>{"-o", "nowhere", "-o", "out"}));

// With -p or -P no archive argument is opened, not even to report it.
TEST_F(CliTest, MakePatchNeverOpensArchiveArguments) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-p", "-k", "missing.grf"}, std::vector<std::string>{"-P", "also-missing.grf"},
          std::vector<std::string>{"-p", archives_ + "/notes.txt"}}) {
        cli::writeFile(archives_ + "/notes.txt", "no archive");
        cli::makeDirectories(work_ + "/data");
        cli::writeFile(work_ + "/data/x.txt", "x");
        const RunResult result = run(args);
        EXPECT_EQ(result.out, "data\\x.txt add.\n") << args[0];
        EXPECT_EQ(result.status, 0) << args[0];
        EXPECT_TRUE(cli::exists(work_ + "/update.gpf")) << args[0];
        ::unlink((work_ + "/update.gpf").c_str());
    }
}

// Subtract comes first in the dispatch order: with -s or -S the list command
// never runs, whatever else is given.
TEST_F(CliTest, SubtractOptionWinsOverList) {
    const std::vector<cli::FixtureEntry> entries = {fileEntry("two.txt", "two"), fileEntry("data\\one.txt", "one")};
    for (const char* option : {"-s", "-S"}) {
        const std::string base = archive("base.grf", entries);
        const std::string other = archive("other.grf", entries);
        const RunResult result = run({option, base, "-t", other});
        EXPECT_FALSE(hasListLine(result.out)) << option << ": " << result.out;
        EXPECT_EQ(result.out.find("Now extract"), std::string::npos) << option;
        EXPECT_FALSE(cli::exists(work_ + "/two.txt")) << option;
    }
}

// Without a display each dialog mode says so on one line and the run fails.
// Easy mode comes before the viewer in the dispatch order.
TEST_F(CliTest, DialogModesWithoutADisplaySayItInOneLine) {
    const std::string a = archive("pair.grf", {fileEntry("two.txt", "two")});
    const RunResult easy = run({"-E", a});
    const RunResult viewer = run({"-C", a});
    const RunResult both = run({"-C", "-E", a});
    EXPECT_EQ(easy.out, "Easy mode (-E) needs a display: " + cli::noDisplayReason() + ".\n");
    EXPECT_EQ(viewer.out, "The character viewer (-C) needs a display: " + cli::noDisplayReason() + ".\n");
    EXPECT_EQ(both.out, easy.out);  // Easy mode comes first
    for (const RunResult* result : {&easy, &viewer, &both}) EXPECT_EQ(result->status, 1);
    EXPECT_TRUE(cli::snapshot(work_).empty());
}

// varnol on Linux leaves its dialogs to varnol_dialogs beside it. A varnol
// alone still lists, and a dialog then says which program it could not start.
TEST_F(CliTest, DialogsNeedTheirProgramBesideVarnol) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "varnol.exe shows its dialogs itself";
    const std::string a = archive("pair.grf", {fileEntry("two.txt", "two")});
    const std::string alone = work_ + "/alone";
    std::filesystem::create_directory(alone);
    std::filesystem::copy_file(cli::programUnderTest().varnol, alone + "/varnol");

    const RunResult listed = cli::runProgram(alone + "/varnol", work_, {"-t", a}, {});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, run({"-t", a}).out);
    EXPECT_TRUE(hasListLine(listed.out)) << listed.out;
    for (const char* option : {"-E", "-C", "-9"}) {
        const RunResult dialog = cli::runProgram(alone + "/varnol", work_, {option, a}, {});
        EXPECT_EQ(dialog.out, "can not start " + alone + "/varnol_dialogs: No such file or directory.\n") << option;
        EXPECT_EQ(dialog.status, 1) << option;
    }
}

}  // namespace

}  // namespace varnol
