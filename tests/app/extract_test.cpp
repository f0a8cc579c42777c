// The extract command: every entry becomes a file below the base directory.
#include <cstdlib>
#include <optional>

#include "cli_fixture.h"

namespace varnol {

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

struct ExtractCase {
    const char* label;
    Tree before;                 // made in the current directory before the run
    std::vector<std::string> options;
    std::optional<std::string> expectedOut;  // @W stands for the current directory
    int expectedStatus;
    Tree after;                  // everything in the current directory after the run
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
    if (c.expectedOut) {
        EXPECT_EQ(result.out, cli::withShownPaths(*c.expectedOut, "@W", work_));
    }
    EXPECT_EQ(result.status, c.expectedStatus) << result.out;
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
        ExtractCase{"a directory where a file goes, without -f", {{"readme.txt", "<dir>"}}, {},
                    kAllProgress + "readme.txt is exist.\n", 0, with(kWholeTree, {{"readme.txt", "<dir>"}})},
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

// An entry that states a real length of 4 GiB - 1 over a valid 5 MB zlib
// stream (which could inflate that far). Where the buffer cannot be had (the
// 32-bit programs: the length plus one byte does not fit their size_t) the
// allocation failure is reported; where it can, the stream ends short of the
// length. Never a crash, no file, and the run fails.
TEST_F(CliTest, EntryStatingFourGiBIsReportedNotACrash) {
    std::string noise(5u << 20, '\0');
    uint32_t state = 2463534242u;
    for (char& c : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state >> 24);
    }
    cli::FixtureEntry huge = fileEntry("huge.bin", "");
    huge.stored = cli::zlibCompress(noise);
    huge.realLength = 0xFFFFFFFFu;
    const std::string a = archive("huge.grf", {huge, fileEntry("z.txt", "z")});
    const RunResult result = run({a});
    const std::string noMemory = "can not memory allocate. At reading huge.bin (4294967295 bytes)\n";
    const std::string shortStream = "uncompress error. file huge.bin, Zret = ";
    const std::string progress = "Now extract 1/2\n";
    ASSERT_EQ(result.out.rfind(progress, 0), 0u) << result.out;
    const std::string report = result.out.substr(progress.size(), result.out.find("Now extract 2/2\n") - progress.size());
    EXPECT_TRUE(report == noMemory || report.rfind(shortStream, 0) == 0) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - 16), "Now extract 2/2\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(cli::snapshot(work_), (Tree{{"z.txt", "z"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Extract, CorruptEntry,
    ::testing::Values(CorruptCase{{}, {}, {{"a.txt", "aaa"}, {"c.txt", "ccc"}}},
                      CorruptCase{{"-f"}, {{"b.txt", "older"}}, {{"a.txt", "aaa"}, {"b.txt", "older"}, {"c.txt", "ccc"}}},
                      CorruptCase{{"-i"}, {}, {{"data", "<dir>"}, {"data/1.txt", "aaa"}, {"data/3.txt", "ccc"}}}));

// A write that fails (here: made to fail by the test, as on a full disk) is
// reported, the entry's file is removed, and the others are still written.
TEST_F(CliTest, FailedWriteIsReportedAndFailsTheRun) {
    const std::string tree = archive("tree.grf", treeEntries());
    // Every extracted file is one write and one close: on one thread (where
    // the files are written in table order) the fifth operation is the write
    // of readme.txt, the third file.
    const RunResult result = cli::runUnderTest(cli::programUnderTest().varnolWithFaults, work_, {tree},
                                               {"VARNOL_FAIL_WRITE=5", "VARNOL_THREADS=1"});
    // The cause, said by the program, before the fault's own line.
    EXPECT_EQ(result.err, "varnol: can not write " + cli::shownPath(work_ + "/readme.txt") +
                              ": Input/output error. (Said once for every entry that fails so.)\n"
                              "write operation 5 failed as asked\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kAllProgress + "can not write readme.txt.\n");
    Tree expected = kWholeTree;
    expected.erase("readme.txt");
    EXPECT_EQ(cli::snapshot(work_), expected);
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
    // The cause, once for the two files it fails.
    const std::string cause = "varnol: can not write " + cli::shownPath(work_ + "/big.bin") + ": ";
    EXPECT_EQ(result.err.compare(0, cause.size(), cause), 0) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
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

// Symbolic links already in the output tree are never written through: a
// link where a file goes is replaced with -f (and counts as an existing file
// without it); a link where a directory goes stops the entries below it,
// with a message, and the rest is extracted.
// Wine shows a Unix link to a file as that file and hides a link to nothing
// (a link to a directory it shows as a link). A Windows program gives a new
// file its name by renaming it into place, and Wine's rename replaces the
// link itself: so a link to nothing, which a Windows program cannot see, is
// replaced even without -f. Nothing outside the base directory changes
// either way. (A Windows symbolic link is a reparse
// point, which the Windows side replaces as the POSIX side replaces a link.)
struct WineOutcome {
    std::string expectedOut;
    int expectedStatus;
    Tree after;
};

struct LinkCase {
    const char* label;
    std::map<std::string, std::string> links;  // name below work -> target below ROOT/outside
    std::vector<std::string> options;
    std::string expectedOut;
    int expectedStatus;
    Tree after;  // everything below work; links show as "<link>"
    std::optional<WineOutcome> underWine = std::nullopt;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }

class SymbolicLinks : public CliTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SymbolicLinks, AreNeverWrittenThrough) {
    const LinkCase& c = GetParam();
    const std::string outside = root_ + "/outside";
    cli::makeDirectories(outside + "/dir");
    cli::writeFile(outside + "/victim.txt", "victim");
    const Tree outsideBefore = cli::snapshot(outside);
    for (const auto& [name, target] : c.links) {
        ASSERT_EQ(::symlink((outside + "/" + target).c_str(), (work_ + "/" + name).c_str()), 0) << name;
    }
    std::vector<std::string> args = c.options;
    args.push_back(archive("tree.grf", treeEntries()));
    const RunResult result = run(args);
    const bool wine = cli::windowsPrograms() && c.underWine;
    EXPECT_EQ(result.out, wine ? c.underWine->expectedOut : c.expectedOut);
    EXPECT_EQ(result.status, wine ? c.underWine->expectedStatus : c.expectedStatus);
    EXPECT_EQ(cli::snapshot(work_), wine ? c.underWine->after : c.after);
    EXPECT_EQ(cli::snapshot(outside), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Extract, SymbolicLinks,
    ::testing::Values(
        LinkCase{"a link to a directory where a directory goes",
                 {{"data", "dir"}},
                 {},
                 "No.1 is directory\nNow extract 2/4\n"
                 "data\\sprite\\x.spr is not extracted: its directory data is a symbolic link.\n"
                 "Now extract 3/4\n"
                 "data\\texture\\y.bmp is not extracted: its directory data is a symbolic link.\n"
                 "Now extract 4/4\n",
                 1,
                 {{"data", "<link>"}, {"readme.txt", "read me"}}},
        LinkCase{"the same with -f",
                 {{"data", "dir"}},
                 {"-f"},
                 "No.1 is directory\nNow extract 2/4\n"
                 "data\\sprite\\x.spr is not extracted: its directory data is a symbolic link.\n"
                 "Now extract 3/4\n"
                 "data\\texture\\y.bmp is not extracted: its directory data is a symbolic link.\n"
                 "Now extract 4/4\n",
                 1,
                 {{"data", "<link>"}, {"readme.txt", "read me"}}},
        LinkCase{"a dangling link where a directory goes",
                 {{"data", "nothing-here"}},
                 {},
                 "No.1 is directory\nNow extract 2/4\n"
                 "data\\sprite\\x.spr is not extracted: its directory data is a symbolic link.\n"
                 "Now extract 3/4\n"
                 "data\\texture\\y.bmp is not extracted: its directory data is a symbolic link.\n"
                 "Now extract 4/4\n",
                 1,
                 {{"data", "<link>"}, {"readme.txt", "read me"}},
                 WineOutcome{"No.1 is directory\nNow extract 2/4\ncan not create directory data.\nNow extract 3/4\n"
                             "can not create directory data.\nNow extract 4/4\n",
                             1,
                             {{"data", "<link>"}, {"readme.txt", "read me"}}}},
        LinkCase{"a dangling link where a file goes", {{"readme.txt", "new.txt"}}, {},
                 kAllProgress + "readme.txt is exist.\n", 0, with(kWholeTree, {{"readme.txt", "<link>"}}),
                 WineOutcome{kAllProgress, 0, kWholeTree}},
        LinkCase{"a link to a file where a file goes", {{"readme.txt", "victim.txt"}}, {},
                 kAllProgress + "readme.txt is exist.\n", 0, with(kWholeTree, {{"readme.txt", "<link>"}})},
        LinkCase{"-f replaces a link to a file", {{"readme.txt", "victim.txt"}}, {"-f"}, kAllProgress, 0,
                 kWholeTree},
        LinkCase{"-f replaces a dangling link", {{"readme.txt", "new.txt"}}, {"-f"}, kAllProgress, 0, kWholeTree},
        LinkCase{"-i with a link where data goes", {{"data", "dir"}}, {"-i"}, "can not create directory data.\n", 1,
                 {{"data", "<link>"}}}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return "case" + std::to_string(info.index); });

// Lengths in an index that the stored bytes cannot back are reported as a
// damaged entry before any buffer is sized from them; the other entries are
// still extracted.
struct DamagedLengthsCase {
    const char* label;
    uint32_t compressedLength;
    uint32_t realLength;
};

void PrintTo(const DamagedLengthsCase& c, std::ostream* os) { *os << c.label; }

class DamagedLengths : public CliTest, public ::testing::WithParamInterface<DamagedLengthsCase> {};

TEST_P(DamagedLengths, AreReportedWithoutAllocating) {
    const std::string stored = cli::zlibCompress("x");
    const uint32_t aligned = static_cast<uint32_t>(stored.size());
    std::string raw;
    raw += std::string("a.txt") + '\0';
    cli::putLe32(raw, GetParam().compressedLength);
    cli::putLe32(raw, aligned);
    cli::putLe32(raw, GetParam().realLength);
    raw.push_back(1);
    cli::putLe32(raw, 0);
    raw += std::string("b.txt") + '\0';
    cli::putLe32(raw, aligned);
    cli::putLe32(raw, aligned);
    cli::putLe32(raw, 1);
    raw.push_back(1);
    cli::putLe32(raw, 0);
    const std::string index = cli::zlibCompress(raw);
    std::string bytes = cli::archiveHeader(aligned, 0, 9, 0x200) + stored;
    cli::putLe32(bytes, static_cast<uint32_t>(index.size()));
    cli::putLe32(bytes, static_cast<uint32_t>(raw.size()));
    bytes += index;
    const std::string path = archives_ + "/lengths.grf";
    cli::writeFile(path, bytes);

    const RunResult result = run({path});
    EXPECT_EQ(result.out, "Now extract 1/2\nentry a.txt is damaged: " + std::to_string(GetParam().realLength) +
                              " bytes can not come from " + std::to_string(aligned) +
                              " stored bytes.\nNow extract 2/2\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(cli::snapshot(work_), (Tree{{"b.txt", "x"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Extract, DamagedLengths,
    ::testing::Values(DamagedLengthsCase{"huge compressed and real lengths", 0xFFFFFFFFu, 0xFE000000u},
                      DamagedLengthsCase{"huge real length", 9, 0x7FFFFFFFu}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The reads on worker threads change nothing a run shows: with one thread and
// with several, the same lines in the same order (damaged entries reported in
// their place among the others, an existing file kept), the same files and
// the same status.
TEST_F(CliTest, ThreadsWriteAndPrintWhatOneThreadDoes) {
    std::vector<cli::FixtureEntry> entries;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "d" + std::to_string(i % 6) + "\\f" + std::to_string(1000 + i) + ".txt";
        if (i == 70 || i == 71 || i == 120) {
            entries.push_back(corruptEntry(name, "lost"));
        } else {
            entries.push_back(fileEntry(name, std::string(static_cast<size_t>(1 + i * 97 % 5000), 'a' + i % 26)));
        }
    }
    entries.push_back(directoryEntry("d3"));
    const std::string a = archive("many.grf", entries);
    const auto runWith = [&](const std::string& threads, const std::string& where) {
        const std::string directory = work_ + "/" + where;
        cli::makeDirectories(directory + "/d2");
        cli::writeFile(directory + "/d2/f1008.txt", "older");
        const RunResult result = run({"-o", where, a}, {"VARNOL_THREADS=" + threads});
        return std::make_pair(result, cli::snapshot(directory));
    };
    const auto [alone, aloneTree] = runWith("1", "alone");
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.out.find("Now extract 138/151\nuncompress error. file d5\\f1071.txt, Zret = -3\nNow extract 139/151\n"),
              std::string::npos)
        << alone.out;
    EXPECT_NE(alone.out.find("f1008.txt is exist.\n"), std::string::npos);
    EXPECT_EQ(aloneTree.at("d2/f1008.txt"), "older");
    EXPECT_EQ(aloneTree.count("d5/f1071.txt"), 0u);
    for (const std::string threads : {"2", "5"}) {
        const auto [shared, sharedTree] = runWith(threads, "shared" + threads);
        EXPECT_EQ(shared.out, alone.out) << threads;
        EXPECT_EQ(shared.status, alone.status) << threads;
        EXPECT_EQ(sharedTree, aloneTree) << threads;
    }
}

}  // namespace varnol
