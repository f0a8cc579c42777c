// The extract command: every entry becomes a file below the base directory.
#include <cstdlib>
#include <optional>

#include "cli_fixture.h"

namespace {

using cli::CliTest;
using cli::corruptEntry;
using cli::directoryEntry;
using cli::fileEntry;
using cli::RunResult;
using Tree = std::map<std::string, std::string>;

std::string replaceAll(std::string text, const std::string& mark, const std::string& value) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

// Creates files ("<dir>" makes a directory) below base before a run.
void prepare(const std::string& base, const Tree& before) {
    for (const auto& [path, contents] : before) {
        const std::string full = base + "/" + path;
        if (contents == "<dir>") {
            cli::makeDirectories(full);
        } else {
            cli::makeDirectories(full.substr(0, full.rfind('/')));
            cli::writeFile(full, contents);
        }
    }
}

// The table of tree.grf, in name order:
//   1 data\sprite (a directory)   2 data\sprite\x.spr   3 data\texture\y.bmp   4 readme.txt
std::vector<cli::FixtureEntry> treeEntries() {
    return {fileEntry("readme.txt", "read me"), fileEntry("data\\texture\\y.bmp", "BMP-data"),
            directoryEntry("data\\sprite"), fileEntry("data\\sprite\\x.spr", "SPR-data")};
}

const std::string kAllProgress = "No.1 is directory\nNow extract 2/4\nNow extract 3/4\nNow extract 4/4\n";

Tree underDirectory(const std::string& prefix, const Tree& tree) {
    Tree result;
    for (const auto& [path, contents] : tree) result[prefix + path] = contents;
    return result;
}

const Tree kWholeTree = {{"data", "<dir>"},
                         {"data/sprite", "<dir>"},
                         {"data/sprite/x.spr", "SPR-data"},
                         {"data/texture", "<dir>"},
                         {"data/texture/y.bmp", "BMP-data"},
                         {"readme.txt", "read me"}};
const Tree kNumberedTree = {{"data", "<dir>"}, {"data/2.spr", "SPR-data"}, {"data/3.bmp", "BMP-data"},
                            {"data/4.txt", "read me"}};

Tree with(Tree tree, const Tree& changes) {
    for (const auto& [path, contents] : changes) tree[path] = contents;
    return tree;
}

// Where a Windows program's output and status differ by the system's rules.
struct WindowsOutcome {
    std::string expectedOut;
    int expectedStatus;
};

struct ExtractCase {
    const char* label;
    Tree before;                 // made in the current directory before the run
    std::vector<std::string> options;
    std::optional<std::string> expectedOut;  // @W stands for the current directory
    int expectedStatus;
    Tree after;                  // everything in the current directory after the run
    std::optional<WindowsOutcome> onWindows = std::nullopt;
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.label; }

class ExtractOptions : public CliTest, public ::testing::WithParamInterface<ExtractCase> {};

TEST_P(ExtractOptions, WritesTheExpectedTree) {
    const ExtractCase& c = GetParam();
    const std::string tree = archive("tree.grf", treeEntries());
    prepare(work_, c.before);
    std::vector<std::string> args = c.options;
    args.push_back(tree);
    const RunResult result = run(args);
    const bool windows = c.onWindows && cli::windowsPrograms();
    const std::optional<std::string> expectedOut = windows ? c.onWindows->expectedOut : c.expectedOut;
    if (expectedOut) {
        EXPECT_EQ(result.out, cli::withShownPaths(*expectedOut, "@W", work_));
    }
    EXPECT_EQ(result.status, windows ? c.onWindows->expectedStatus : c.expectedStatus) << result.out;
    EXPECT_EQ(cli::snapshot(work_), c.after);
    expectNothingOutsideWork();
}

INSTANTIATE_TEST_SUITE_P(
    Extract, ExtractOptions,
    ::testing::Values(
        ExtractCase{"everything", {}, {}, kAllProgress, 0, kWholeTree},
        ExtractCase{"filter on a directory name", {}, {"-m", "sprite"},
                    "No.1 is directory\nNow extract data\\sprite\\x.spr\n", 0,
                    {{"data", "<dir>"}, {"data/sprite", "<dir>"}, {"data/sprite/x.spr", "SPR-data"}}},
        ExtractCase{"filter on a file name", {}, {"-m", "y.b"}, "Now extract data\\texture\\y.bmp\n", 0,
                    {{"data", "<dir>"}, {"data/texture", "<dir>"}, {"data/texture/y.bmp", "BMP-data"}}},
        ExtractCase{"filter matching nothing", {}, {"-m", "zzz"}, "", 0, {}},
        ExtractCase{"numbered names", {}, {"-i"}, kAllProgress, 0, kNumberedTree},
        ExtractCase{"numbered names keep their table position", {}, {"-i", "-m", "readme"},
                    "Now extract readme.txt\n", 0, {{"data", "<dir>"}, {"data/4.txt", "read me"}}},
        ExtractCase{"numbered names after a directory", {}, {"-i", "-m", "sprite"},
                    "No.1 is directory\nNow extract data\\sprite\\x.spr\n", 0,
                    {{"data", "<dir>"}, {"data/2.spr", "SPR-data"}}},
        ExtractCase{"numbered, nothing matches: data is still made", {}, {"-i", "-m", "zzz"}, "", 0,
                    {{"data", "<dir>"}}},
        ExtractCase{"existing files are kept",
                    {{"readme.txt", "old"}, {"data/sprite/x.spr", "old"}},
                    {},
                    "No.1 is directory\nNow extract 2/4\nx.spr is exist.\nNow extract 3/4\nNow extract 4/4\n"
                    "readme.txt is exist.\n",
                    0,
                    with(kWholeTree, {{"readme.txt", "old"}, {"data/sprite/x.spr", "old"}})},
        ExtractCase{"-f overwrites", {{"readme.txt", "old"}, {"data/sprite/x.spr", "old"}}, {"-f"}, kAllProgress, 0,
                    kWholeTree},
        ExtractCase{"existing numbered file is kept", {{"data/4.txt", "old"}}, {"-i"},
                    kAllProgress + "4.txt is exist.\n", 0, with(kNumberedTree, {{"data/4.txt", "old"}})},
        ExtractCase{"output directory", {{"out", "<dir>"}}, {"-o", "out"}, kAllProgress, 0,
                    with(underDirectory("out/", kWholeTree), {{"out", "<dir>"}})},
        ExtractCase{"output directory, nothing matches", {{"out", "<dir>"}}, {"-o", "out", "-m", "zzz"}, "", 0,
                    {{"out", "<dir>"}}},
        ExtractCase{"output directory with numbered names", {{"out", "<dir>"}}, {"-i", "-o", "out"}, kAllProgress,
                    0, with(underDirectory("out/", kNumberedTree), {{"out", "<dir>"}})},
        ExtractCase{"missing output directory", {}, {"-o", "missing"}, "Can not found directory @W/missing\n", 255,
                    {}},
        ExtractCase{"missing output directory, nothing matches", {}, {"-o", "missing", "-m", "zzz"},
                    "Can not found directory @W/missing\n", 255, {}},
        ExtractCase{"missing output directory with numbered names", {}, {"-i", "-o", "missing"},
                    "Can not found directory @W/missing\n", 255, {}},
        ExtractCase{"output directory is a file", {{"out", "a file"}}, {"-o", "out"},
                    "Can not found directory @W/out\n", 255, {{"out", "a file"}}},
        // Windows opens no directory as a file: the test for an existing
        // output finds nothing there, and the file cannot be created.
        ExtractCase{"a directory where a file goes, without -f", {{"readme.txt", "<dir>"}}, {},
                    kAllProgress + "readme.txt is exist.\n", 0, with(kWholeTree, {{"readme.txt", "<dir>"}}),
                    WindowsOutcome{kAllProgress + "can not create readme.txt.\n", 1}},
        ExtractCase{"a directory where a file goes, with -f", {{"readme.txt", "<dir>"}}, {"-f"},
                    kAllProgress + "can not create readme.txt.\n", 1, with(kWholeTree, {{"readme.txt", "<dir>"}})},
        ExtractCase{"a file where a directory goes", {{"data", "a file"}}, {}, std::nullopt, 1,
                    {{"data", "a file"}, {"readme.txt", "read me"}}}),
    [](const ::testing::TestParamInfo<ExtractCase>& info) { return "case" + std::to_string(info.index); });

// A name held by two archives is in the table twice; both times the data of
// the archive named later is read.
struct DuplicateCase {
    bool laterIsNew;  // "new.grf" named after "old.grf"
    std::vector<std::string> options;
    std::string expectedOut;
    Tree after;
};

void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << cli::joinArguments(c.options) << (c.laterIsNew ? " old.grf new.grf" : " new.grf old.grf"); }

class DuplicateNames : public CliTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateNames, ExtractsTheLaterArchivesDataTwice) {
    const std::string oldArchive = archive("old.grf", {fileEntry("dup.txt", "old data"), fileEntry("only.txt", "o")});
    const std::string newArchive = archive("new.grf", {fileEntry("dup.txt", "new data")});
    std::vector<std::string> args = GetParam().options;
    args.push_back(GetParam().laterIsNew ? oldArchive : newArchive);
    args.push_back(GetParam().laterIsNew ? newArchive : oldArchive);
    const RunResult result = run(args);
    EXPECT_EQ(result.out, GetParam().expectedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(cli::snapshot(work_), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Extract, DuplicateNames,
    ::testing::Values(
        DuplicateCase{true, {}, "Now extract 1/3\nNow extract 2/3\ndup.txt is exist.\nNow extract 3/3\n",
                      {{"dup.txt", "new data"}, {"only.txt", "o"}}},
        DuplicateCase{false, {}, "Now extract 1/3\nNow extract 2/3\ndup.txt is exist.\nNow extract 3/3\n",
                      {{"dup.txt", "old data"}, {"only.txt", "o"}}},
        DuplicateCase{true, {"-f"}, "Now extract 1/3\nNow extract 2/3\nNow extract 3/3\n",
                      {{"dup.txt", "new data"}, {"only.txt", "o"}}},
        DuplicateCase{true, {"-i"}, "Now extract 1/3\nNow extract 2/3\nNow extract 3/3\n",
                      {{"data", "<dir>"}, {"data/1.txt", "new data"}, {"data/2.txt", "new data"},
                       {"data/3.txt", "o"}}}));

// Names on disk: the entry's bytes (for a Windows program their text in the
// ANSI code page), or with -k their UTF-8 form (UTF-16 on Windows, which
// reaches this side as UTF-8). "\xB0\xA1" is U+AC00 in EUC-KR ("\xEA\xB0\x80"
// in UTF-8); "\xFF\xFE" is no EUC-KR at all.
struct HangleCase {
    std::vector<std::string> options;
    std::vector<std::string> conversionFailures;  // names in "can not convert %s to UTF16\n"
    Tree after;
};

void PrintTo(const HangleCase& c, std::ostream* os) { *os << cli::joinArguments(c.options); }

class HangleNames : public CliTest, public ::testing::WithParamInterface<HangleCase> {};

TEST_P(HangleNames, ConvertsEucKrNamesToUtf8) {
    const std::string a = archive("k.grf", {fileEntry("\xB0\xA1\\\xB0\xA1.txt", "ga"), fileEntry("\xFF\xFE\\f.txt", "bad dir"),
                                            fileEntry("g\\\xFF\xFE.txt", "bad file"), fileEntry("plain\\p.txt", "p")});
    std::vector<std::string> args = GetParam().options;
    args.push_back(a);
    const RunResult result = run(args);
    EXPECT_EQ(result.status, 0);

    // Each unconvertible name is reported; apart from those lines the output
    // is the usual progress.
    std::string progress = result.out;
    for (const std::string& name : GetParam().conversionFailures) {
        const std::string line = "can not convert " + name + " to UTF16\n";
        EXPECT_NE(result.out.find(line), std::string::npos) << "missing: " << line;
        progress = replaceAll(progress, line, "");
    }
    EXPECT_EQ(progress, "Now extract 1/4\nNow extract 2/4\nNow extract 3/4\nNow extract 4/4\n");
    EXPECT_EQ(cli::snapshot(work_), GetParam().after);
}

const Tree kRawNames = {{cli::ansiName("\xB0\xA1"), "<dir>"},
                        {cli::ansiName("\xB0\xA1/\xB0\xA1.txt"), "ga"},
                        {cli::ansiName("\xFF\xFE"), "<dir>"},
                        {cli::ansiName("\xFF\xFE/f.txt"), "bad dir"},
                        {"g", "<dir>"},
                        {cli::ansiName("g/\xFF\xFE.txt"), "bad file"},
                        {"plain", "<dir>"},
                        {"plain/p.txt", "p"}};
const Tree kUtf8Names = {{"\xEA\xB0\x80", "<dir>"},
                         {"\xEA\xB0\x80/\xEA\xB0\x80.txt", "ga"},
                         {cli::ansiName("\xFF\xFE"), "<dir>"},
                         {cli::ansiName("\xFF\xFE/f.txt"), "bad dir"},
                         {"g", "<dir>"},
                         {cli::ansiName("g/\xFF\xFE.txt"), "bad file"},
                         {"plain", "<dir>"},
                         {"plain/p.txt", "p"}};

INSTANTIATE_TEST_SUITE_P(Extract, HangleNames,
                         ::testing::Values(HangleCase{{}, {}, kRawNames},
                                           HangleCase{{"-k"}, {"\xFF\xFE", "\xFF\xFE.txt"}, kUtf8Names},
                                           HangleCase{{"-k", "-f"}, {"\xFF\xFE", "\xFF\xFE.txt"}, kUtf8Names},
                                           HangleCase{{"-k", "-u"}, {}, kRawNames},
                                           HangleCase{{"-u"}, {}, kRawNames}));

// With -k an existing file is found under its UTF-8 name.
TEST_F(CliTest, HangleFindsExistingFileByItsUtf8Name) {
    const std::string a = archive("k.grf", {fileEntry("\xB0\xA1\\\xB0\xA1.txt", "ga")});
    prepare(work_, {{"\xEA\xB0\x80/\xEA\xB0\x80.txt", "old"}});
    const RunResult result = run({"-k", a});
    EXPECT_EQ(result.out, "Now extract 1/1\n\xB0\xA1.txt is exist.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(cli::snapshot(work_), (Tree{{"\xEA\xB0\x80", "<dir>"}, {"\xEA\xB0\x80/\xEA\xB0\x80.txt", "old"}}));
}

// Names from the archive are outside input: nothing may be made outside the
// base directory, whatever they hold. The climbing names are reported and
// skipped, the others extracted, and the run fails.
class HostileNames : public CliTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(HostileNames, NothingLeavesTheBaseDirectory) {
    const std::vector<std::string> climbing = {
        "..\\escaped1",     "..\\..\\escaped2", "data\\..\\..\\escaped3", "a/../../escaped4",
        "./..\\escaped5",   "x\\..",            "..",                    "ok\\..\\..\\..\\escaped6",
        "mix/..\\..\\escaped7"};
    const std::string absolute = root_ + "/escaped8";  // would land beside the fixture's directories
    std::vector<cli::FixtureEntry> entries;
    for (const std::string& name : climbing) entries.push_back(fileEntry(name, "must not appear"));
    entries.push_back(fileEntry("\\\\abs\\x1", "x1"));
    entries.push_back(fileEntry("\\abs2\\x2", "x2"));
    entries.push_back(fileEntry(absolute, "x3"));
    entries.push_back(fileEntry("e\\\\.\\f.txt", "f"));
    entries.push_back(fileEntry("m1/m2\\m3.txt", "m"));
    entries.push_back(fileEntry("d\\..hidden", "dots"));
    entries.push_back(fileEntry("ok.txt", "ok"));
    const std::string a = archive("hostile.grf", entries);

    std::vector<std::string> args = GetParam();
    args.push_back(a);
    const RunResult result = run(args);
    EXPECT_EQ(result.status, 1);
    for (const std::string& name : climbing) {
        EXPECT_NE(result.out.find(name), std::string::npos) << "no report names " << name << "\n" << result.out;
    }

    Tree expected = {{"abs", "<dir>"},    {"abs/x1", "x1"},         {"abs2", "<dir>"}, {"abs2/x2", "x2"},
                     {"e", "<dir>"},      {"e/f.txt", "f"},         {"m1", "<dir>"},   {"m1/m2", "<dir>"},
                     {"m1/m2/m3.txt", "m"}, {"d", "<dir>"},         {"d/..hidden", "dots"}, {"ok.txt", "ok"}};
    // The absolute name is recreated below the base directory.
    std::string relative;
    for (size_t start = 1; start < absolute.size();) {
        const size_t end = absolute.find('/', start);
        relative += absolute.substr(start, end == std::string::npos ? std::string::npos : end - start);
        expected[relative] = end == std::string::npos ? "x3" : "<dir>";
        if (end == std::string::npos) break;
        relative += "/";
        start = end + 1;
    }
    EXPECT_EQ(cli::snapshot(work_), expected);
    expectNothingOutsideWork();
}

INSTANTIATE_TEST_SUITE_P(Extract, HostileNames,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-u"},
                                           std::vector<std::string>{"-k"}, std::vector<std::string>{"-f"}));

// Names that Windows' own path rules would rewrite: trailing dots and spaces
// dropped (so that "..." or ".. " would become ".."), device names (CON, NUL,
// COM1) taken for devices. They are written as the files they name, inside
// the base directory, on every system.
TEST_F(CliTest, NamesThatWindowsWouldRewriteStayLiteral) {
    const std::vector<std::string> names = {"...\\three.txt", ".. \\space.txt", "a. \\b.txt", "con",
                                            "nul.txt",         "d\\COM1",          "e\\trail."};
    std::vector<cli::FixtureEntry> entries;
    for (const std::string& name : names) entries.push_back(fileEntry(name, "in " + name));
    const std::string a = archive("names.grf", entries);
    const RunResult result = run({a});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(cli::snapshot(work_), (Tree{{"...", "<dir>"},
                                          {".../three.txt", "in ...\\three.txt"},
                                          {".. ", "<dir>"},
                                          {".. /space.txt", "in .. \\space.txt"},
                                          {"a. ", "<dir>"},
                                          {"a. /b.txt", "in a. \\b.txt"},
                                          {"con", "in con"},
                                          {"nul.txt", "in nul.txt"},
                                          {"d", "<dir>"},
                                          {"d/COM1", "in d\\COM1"},
                                          {"e", "<dir>"},
                                          {"e/trail.", "in e\\trail."}}));
    expectNothingOutsideWork();
}

// A name without a file component (nothing but separators and dots, or a
// trailing separator or ".") names no file: it is reported, and a directory
// of the same path is not taken over by a file.
TEST_F(CliTest, NameWithoutAFileComponentIsReported) {
    const std::string a = archive("no-file-names.grf",
                                  {fileEntry("\\\\", "x"), fileEntry(".\\.", "y"), fileEntry("dir\\", "not a file"),
                                   fileEntry("dir\\x.txt", "x"), fileEntry("w\\.", "not a file either"),
                                   fileEntry("w\\v.txt", "v"), fileEntry("z.txt", "z")});
    const RunResult result = run({a});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(cli::snapshot(work_), (Tree{{"dir", "<dir>"},
                                          {"dir/x.txt", "x"},
                                          {"w", "<dir>"},
                                          {"w/v.txt", "v"},
                                          {"z.txt", "z"}}));
    expectNothingOutsideWork();
}

// An entry whose data does not inflate is reported by name, gets no file (an
// older file of that name stays as it was), the others are still written, and
// the run fails.
struct CorruptCase {
    std::vector<std::string> options;
    Tree before;
    Tree after;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << cli::joinArguments(c.options); }

class CorruptEntry : public CliTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptEntry, IsReportedAndSkipped) {
    const std::string a = archive("corrupt.grf", {fileEntry("a.txt", "aaa"), corruptEntry("b.txt", "bbbbbbbbbb"),
                                                  fileEntry("c.txt", "ccc")});
    prepare(work_, GetParam().before);
    std::vector<std::string> args = GetParam().options;
    args.push_back(a);
    const RunResult result = run(args);
    EXPECT_EQ(result.out, "Now extract 1/3\nNow extract 2/3\nuncompress error. file b.txt, Zret = -3\nNow extract 3/3\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(cli::snapshot(work_), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Extract, CorruptEntry,
    ::testing::Values(CorruptCase{{}, {}, {{"a.txt", "aaa"}, {"c.txt", "ccc"}}},
                      CorruptCase{{"-f"}, {{"b.txt", "older"}}, {{"a.txt", "aaa"}, {"b.txt", "older"}, {"c.txt", "ccc"}}},
                      CorruptCase{{"-i"}, {}, {{"data", "<dir>"}, {"data/1.txt", "aaa"}, {"data/3.txt", "ccc"}}}));

// A write that fails (here: the device is full) is reported, the entry does
// not count as extracted, and the others still are.
TEST_F(CliTest, FailedWriteIsReportedAndFailsTheRun) {
    if (!cli::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    if (cli::windowsPrograms()) GTEST_SKIP() << "a Windows program does not meet this system's devices";
    const std::string tree = archive("tree.grf", treeEntries());
    ASSERT_EQ(::symlink("/dev/full", (work_ + "/readme.txt").c_str()), 0);
    const RunResult result = run({"-f", tree});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.rfind(kAllProgress, 0), 0u) << result.out;
    EXPECT_NE(result.out.find("readme.txt", kAllProgress.size()), std::string::npos) << result.out;
    Tree after = cli::snapshot(work_);
    after.erase("readme.txt");  // the link may be left or removed
    Tree expected = kWholeTree;
    expected.erase("readme.txt");
    EXPECT_EQ(after, expected);
}

// A write that fails part way (the disk fills up) is reported, leaves no
// partial file, and the other entries are still written. Removing the partial
// "keep." must not remove "keep" (as Windows' own rules for names would).
TEST_F(CliTest, WriteThatFailsPartWayIsReported) {
    std::string big(64 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    const std::string a = archive("big.grf", {fileEntry("big.bin", big), fileEntry("keep", "kept"),
                                              fileEntry("keep.", big), fileEntry("small.txt", "small")});
    const RunResult result = runWithFileSizeLimit(2, {a});
    EXPECT_EQ(result.out,
              "Now extract 1/4\ncan not write big.bin.\nNow extract 2/4\nNow extract 3/4\ncan not write keep..\n"
              "Now extract 4/4\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(cli::snapshot(work_), (Tree{{"keep", "kept"}, {"small.txt", "small"}}));
}

// -u finds separators character by character in the locale's encoding. In
// Big5, 0xB3 0x5C is one character whose second byte equals a backslash.
// A Windows program is given the Big5 code page 950 by LANG=.950; Wine takes
// its ANSI code page (950 as well) from a Taiwanese UTF-8 locale, so that
// the name reaches the disk as one character.
class UseExtracted : public CliTest {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/varnol-locale-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        localeDirectory_ = pattern;
        const char* charset = cli::windowsPrograms() ? "UTF-8" : "BIG5";
        const std::string locale = std::string("zh_TW.") + charset;
        const cli::RunResult made = cli::runProgram(
            "/usr/bin/localedef", localeDirectory_,
            {"-i", "zh_TW", "-f", charset, localeDirectory_ + "/" + locale}, {});
        localeReady_ = made.status == 0 && cli::exists(localeDirectory_ + "/" + locale + "/LC_CTYPE");
    }
    static void TearDownTestSuite() {
        if (!localeDirectory_.empty()) cli::removeTree(localeDirectory_);
    }

    std::vector<std::string> big5Environment() const {
        if (cli::windowsPrograms()) return {"LOCPATH=" + localeDirectory_, "LC_ALL=zh_TW.UTF-8", "LANG=.950"};
        return {"LOCPATH=" + localeDirectory_, "LANG=zh_TW.BIG5"};
    }

    static inline std::string localeDirectory_;
    static inline bool localeReady_ = false;
};

struct SeparatorCase {
    std::vector<std::string> options;
    bool big5;
    Tree after;  // names as bytes; a Windows program's go through its ANSI code page
    // Split at the trail byte, a Big5 name leaves a lone lead byte, which
    // names no file in Windows' code page 950.
    bool onWindows = true;
};

void PrintTo(const SeparatorCase& c, std::ostream* os) { *os << cli::joinArguments(c.options) << (c.big5 ? " (Big5 locale)" : " (C locale)"); }

class UseExtractedSeparators : public UseExtracted, public ::testing::WithParamInterface<SeparatorCase> {};

TEST_P(UseExtractedSeparators, TrailBytesAreNoSeparators) {
    if (GetParam().big5 && !localeReady_) GTEST_SKIP() << "cannot build a Big5 locale with localedef here";
    if (cli::windowsPrograms() && !GetParam().onWindows) GTEST_SKIP() << "no such name on Windows";
    const std::string a = archive("big5.grf", {fileEntry("data\\\xB3\x5C.txt", "big5"), fileEntry("x/y\\z.txt", "z")});
    std::vector<std::string> args = GetParam().options;
    args.push_back(a);
    const RunResult result = run(args, GetParam().big5 ? big5Environment() : std::vector<std::string>{});
    EXPECT_EQ(result.out, "Now extract 1/2\nNow extract 2/2\n");
    EXPECT_EQ(result.status, 0);
    Tree after;
    for (const auto& [name, contents] : GetParam().after) {
        after[cli::ansiName(name, GetParam().big5 ? "BIG5" : "CP1252")] = contents;
    }
    EXPECT_EQ(cli::snapshot(work_), after);
}

const Tree kSplitAtTrailByte = {{"data", "<dir>"}, {"data/\xB3", "<dir>"}, {"data/\xB3/.txt", "big5"},
                                {"x", "<dir>"},    {"x/y", "<dir>"},       {"x/y/z.txt", "z"}};
const Tree kWholeCharacter = {{"data", "<dir>"}, {"data/\xB3\x5C.txt", "big5"}, {"x", "<dir>"},
                              {"x/y", "<dir>"},  {"x/y/z.txt", "z"}};

INSTANTIATE_TEST_SUITE_P(Extract, UseExtractedSeparators,
                         ::testing::Values(SeparatorCase{{"-u"}, true, kWholeCharacter},
                                           SeparatorCase{{"-u", "-k"}, true, kWholeCharacter},
                                           SeparatorCase{{}, true, kSplitAtTrailByte, false},
                                           SeparatorCase{{"-u"}, false, kSplitAtTrailByte}));

}  // namespace
