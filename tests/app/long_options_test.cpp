// The long options of varnol and quillet: taken out before the letters are
// read, so the letters mean what they mean without them; the listings with
// sizes (columns and JSON), the name filter, extraction to standard output,
// --quiet and --directory.
#include <map>

#include "cli_fixture.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::directoryEntry;
using cli::fileEntry;
using cli::RunResult;

const std::string kHangulEucKr = "\xB0\xA1";     // one syllable in EUC-KR
const std::string kHangulUtf8 = "\xEA\xB0\x80";  // the same in UTF-8

// Bytes a text stream would change: line ends, a NUL, a Ctrl-Z, high bytes.
const std::string kBinary("a\r\nb\nc\0\x1a\xff\r", 10);

// Fixture for the tests that share one small archive. Tests that need other contents build their
// own with archive().
class LongOptions : public CliTest {
protected:
    // Returns the path of an archive whose five entries are given in table order, so the nth entry
    // here is row n in the expected listings. The contents fix the numbers of the longColumns
    // case: stored sizes 13, 0, 18 and 9 put the entries after the first file's offset 46 at 46 +
    // 13 = 59, 59 + 18 = 77 and 77 + 9 = 86. Changing, adding or reordering an entry means
    // updating those rows, kAllLines and the "5/5" progress lines.
    std::string sample() {
        return archive("s.grf", {fileEntry("data\\a.txt", "alpha"), directoryEntry("data\\d"),
                                 fileEntry("data\\d\\b.spr", kBinary), fileEntry("data\\" + kHangulEucKr + ".txt", "k"),
                                 fileEntry("top.txt", "t")});
    }
};

// ---- a table of command lines with their whole output ----

struct LongCase {
    // Becomes the test's name suffix through the lambda at the end of the instantiation, so
    // GoogleTest needs it to be unique, not empty and free of spaces and punctuation.
    const char* label;
    // The placeholder is replaced only where it is a whole argument; inside a longer one such as
    // "--x={grf}" it would stay as typed.
    std::vector<std::string> args;  // "{grf}" stands for the sample archive
    std::string out;  // "@W" stands for the program's current directory
    int status;
    bool onWindows = true;  // false: a case of a UTF-8 locale, which the C runtime of Windows lacks
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LongCase. Failures then show the label instead of the bytes of the struct.
void PrintTo(const LongCase& c, std::ostream* os) { *os << c.label; }

// Joins the sample archive to the parameter; the fixture base already supplies the test class, so
// the interface without a test base of its own is the one to inherit here.
class LongOptionCases : public LongOptions, public ::testing::WithParamInterface<LongCase> {};

// Runs one command line in a UTF-8 locale, which the typedUtf8Name case needs for its typed name
// to match the EUC-KR one. Standard error is not compared, so a case with an empty expected output
// and status 1 may still have printed a report there.
TEST_P(LongOptionCases, PrintExactlyTheirOutput) {
    const LongCase& c = GetParam();
    if (cli::windowsPrograms() && !c.onWindows) GTEST_SKIP() << "no UTF-8 locale for a Windows program";
    const std::string grf = sample();
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(arg == "{grf}" ? grf : arg);
    const RunResult result = run(args, {"LANG=C.UTF-8"});
    // The expected text holds "@W" because the working directory is known only once the fixture
    // runs; it is filled in just before the comparison.
    EXPECT_EQ(result.out, cli::withShownPaths(c.out, "@W", work_)) << cli::joinArguments(args);
    EXPECT_EQ(result.status, c.status) << cli::joinArguments(args);
}

// What plain -t prints for the sample. data\d precedes data\d\b.spr as its prefix, and the Korean
// name follows both because 0xB0 is greater than 'd' when bytes compare as unsigned. The string is
// built at start-up from kHangulEucKr, which must therefore stay defined above it.
const std::string kAllLines = "1\tdata\\a.txt\n2\tdata\\d\n3\tdata\\d\\b.spr\n4\tdata\\" + kHangulEucKr +
                              ".txt\n5\ttop.txt\n";

// --only has to match a whole name, while -m accepts a part: "--only data" lists nothing, yet "-m
// txt" keeps data\a.txt. Repeated --only patterns add up, and --only with -m keeps what passes
// both. Rows keep their number from the unfiltered table, so top.txt is 5 even when listed alone.
// In "-m --only {grf}" the letter takes "--only" as its text, which no name contains, hence empty
// output with status 0. After the first archive, "--json" is looked up as a file: status 1, but
// the sample is still listed.
INSTANTIATE_TEST_SUITE_P(
    Options, LongOptionCases,
    ::testing::Values(
        LongCase{"version", {"--version"}, std::string("varnol ") + VARNOL_VERSION + "\n", 0},
        LongCase{"versionWinsOverLetters", {"-t", "--version", "{grf}"}, std::string("varnol ") + VARNOL_VERSION + "\n", 0},
        LongCase{"onlyAnExactName", {"--only", "data\\a.txt", "-t", "{grf}"}, "1\tdata\\a.txt\n", 0},
        LongCase{"onlyWithSlashes", {"--only=data/d/b.spr", "-t", "{grf}"}, "3\tdata\\d\\b.spr\n", 0},
        LongCase{"onlyAGlob", {"--only", "data/*.txt", "-t", "{grf}"},
                 "1\tdata\\a.txt\n4\tdata\\" + kHangulEucKr + ".txt\n", 0},
        LongCase{"starCrossesSeparators", {"--only", "*.spr", "-t", "{grf}"}, "3\tdata\\d\\b.spr\n", 0},
        LongCase{"questionMarkTakesAKoreanCharacter", {"--only", "data\\?.txt", "-t", "{grf}"},
                 "1\tdata\\a.txt\n4\tdata\\" + kHangulEucKr + ".txt\n", 0},
        LongCase{"typedUtf8Name", {"--only", "data\\" + kHangulUtf8 + ".txt", "-t", "{grf}"},
                 "4\tdata\\" + kHangulEucKr + ".txt\n", 0, false},
        LongCase{"bracketSet", {"--only", "[st]*", "-t", "{grf}"}, "5\ttop.txt\n", 0},
        LongCase{"severalPatterns", {"--only", "top.txt", "--only", "data/d", "-t", "{grf}"},
                 "2\tdata\\d\n5\ttop.txt\n", 0},
        LongCase{"onlyAndMTogether", {"--only", "data/*", "-m", "txt", "-t", "{grf}"},
                 "1\tdata\\a.txt\n4\tdata\\" + kHangulEucKr + ".txt\n", 0},
        LongCase{"noMatch", {"--only", "data", "-t", "{grf}"}, "", 0},
        LongCase{"longColumns", {"--long", "{grf}"},
                 "No  Stored  Size  Flags   Offset  Archive  Name\n"
                 " 1      13     5      01      46  s.grf    data\\a.txt\n"
                 " 2       0     0  dir 02      46  s.grf    data\\d\n"
                 " 3      18    10      01      59  s.grf    data\\d\\b.spr\n"
                 " 4       9     1      01      77  s.grf    data\\" + kHangulEucKr + ".txt\n"
                 " 5       9     1      01      86  s.grf    top.txt\n", 0},
        LongCase{"longWithFilterAndT", {"--long", "-t", "-m", "top", "{grf}"},
                 "No  Stored  Size  Flags   Offset  Archive  Name\n"
                 " 5       9     1      01      86  s.grf    top.txt\n", 0},
        LongCase{"longOfNothing", {"--long", "--only", "none", "{grf}"}, "", 0},
        // The letters see what they would see without the long options.
        LongCase{"longOptionAfterAnArchiveIsAnArchive", {"-t", "{grf}", "--json"},
                 "file @W/--json not found.\n" + kAllLines, 1},
        LongCase{"longOptionAfterDoubleDashIsAnArchive", {"-t", "--", "--json"},
                 "file @W/--json not found.\n", 1},
        LongCase{"argumentOfALetterIsNoLongOption", {"-t", "-m", "--only", "{grf}"}, "", 0},
        LongCase{"unknownLongOption", {"--lengthy", "-t", "{grf}"}, "", 1},
        LongCase{"valueMissing", {"-t", "{grf}", "--only"}, "file @W/--only not found.\n" + kAllLines, 1},
        LongCase{"valueMissingAtTheEnd", {"--only"}, "", 1},
        LongCase{"valueGivenToAFlag", {"--quiet=yes", "{grf}"}, "", 1}),
    [](const auto& info) { return std::string(info.param.label); });

// The table above sees only empty output and status 1 for these two command lines; here the
// wording on standard error is pinned as well.
TEST_F(LongOptions, UnknownLongOptionsAreNamedOnStandardError) {
    const RunResult result = run({"--lengthy", "-t", sample()});
    EXPECT_EQ(result.err, "varnol: unknown option --lengthy (--help lists the options)\n");
    EXPECT_EQ(run({"--only"}).err, "varnol: --only needs a value\n");
}

TEST_F(LongOptions, HelpIsTheUsageTextAndTheLongOptions) {
    const RunResult usage = run({"-h"});
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Has to be an ASSERT: if the help were shorter than the usage text, the substr() below would
    // throw instead of giving a readable failure.
    ASSERT_EQ(help.out.compare(0, usage.out.size(), usage.out), 0) << help.out;
    const std::string more = help.out.substr(usage.out.size());
    for (const char* option : {"--help", "--version", "--long", "--json", "--only NAME", "--stdout NAME", "--quiet",
                               "--directory DIR"}) {
        // The two leading spaces ask for the option as an indented item, so a mention after a
        // single space within a sentence does not count.
        EXPECT_NE(more.find("  " + std::string(option)), std::string::npos) << option << " in\n" << more;
    }
    // The correspondence file's lines, as the -9 command reads them.
    EXPECT_NE(more.find("NUMBER<TAB>TEXT"), std::string::npos) << more;
}

// ---- the JSON listing, read back ----

// One flat JSON object: its members as text (strings unescaped), or false
// when the line is not such an object.
bool parseFlatObject(const std::string& line, std::map<std::string, std::string>& members) {
    // One cursor shared by the lambdas and the loop. Reading line[at] at the very end is allowed
    // and yields a NUL, which matches none of the expected characters, so a line cut short is
    // turned down.
    size_t at = 0;
    const auto skip = [&] {
        while (at < line.size() && line[at] == ' ') ++at;
    };
    // Expects the cursor on the opening quote and leaves it just past the closing one. If the
    // closing quote is missing, the loop stops at line.size(), the final ++at goes one beyond, and
    // the length check returns false.
    const auto readString = [&](std::string& out) {
        if (line[at] != '"') return false;
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] != '\\') {
                out += line[at];
                continue;
            }
            const char escaped = line[++at];
            if (escaped == 'u') {
                const unsigned code = static_cast<unsigned>(std::stoul(line.substr(at + 1, 4), nullptr, 16));
                if (code >= 0x80) return false;  // the listing escapes only control characters so
                out += static_cast<char>(code);
                // Stops on the last of the four hex digits; the loop's own ++at then steps past
                // it.
                at += 4;
            } else {
                // Other escapes stand for the character itself, which covers \" and \\.
                out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            }
        }
        ++at;
        return at <= line.size();
    };
    if (line.empty() || line[at++] != '{') return false;
    while (true) {
        // Spaces are skipped only before a key. One after a colon would end up in an unquoted
        // value, so the comparisons with "5" or "true" also require that the listing puts none
        // there.
        skip();
        std::string key, value;
        if (!readString(key) || line[at++] != ':') return false;
        if (line[at] == '"') {
            if (!readString(value)) return false;
            // The prefix keeps a string apart from a bare word: the text "null" is stored as
            // s:null, a JSON null as null.
            value = "s:" + value;
        } else {
            // Numbers, true, false and null are taken as raw text up to the next comma or brace. A
            // nested object fails later, since its inner brace is not the last character of the
            // line.
            const size_t end = line.find_first_of(",}", at);
            if (end == std::string::npos) return false;
            value = line.substr(at, end - at);
            at = end;
        }
        // A repeated key overwrites the earlier value without an error.
        members[key] = value;
        // The closing brace must end the line; anything after it makes the line no object.
        if (line[at] == '}') return at + 1 == line.size();
        if (line[at++] != ',') return false;
    }
}

// Splits at line ends and keeps what follows the last one, so "a\nb\n" gives "a", "b" and "", and
// empty text gives one empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

std::string hexOf(const std::string& bytes) {
    std::string hex;
    for (const char c : bytes) {
        char two[3];
        // Without the cast a signed char of 0xB0 would widen to ffffffb0, and the three-byte
        // buffer would keep just "ff".
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    return hex;
}

TEST_F(LongOptions, JsonListingReadsBackAsOneObjectPerEntry) {
    const std::string notEucKr = "data\\\x80\x41.txt";  // 0x80 is no EUC-KR lead byte
    const std::string quoted = "data\\say \"hi\".txt";
    // The name with quotes is given last but comes third in the table, as 's' sorts below 0x80 and
    // 0xB0.
    const std::string grf = archive("j.grf", {fileEntry("data\\a.txt", "alpha"), directoryEntry("data\\d"),
                                              fileEntry("data\\" + kHangulEucKr + ".txt", "k"),
                                              fileEntry(notEucKr, "n"), fileEntry(quoted, "q")});
    const RunResult result = run({"--json", grf});
    ASSERT_EQ(result.status, 0);
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 6u) << result.out;  // five objects and the empty rest after the last line end
    EXPECT_EQ(lines.back(), "");
    struct Expected {
        // A name that is not valid EUC-KR has no UTF-8 form and is listed as null; name_hex is
        // then what still identifies the entry.
        std::string name;   // "s:" + UTF-8, or null
        std::string bytes;  // the stored name
        bool directory;
        std::string size;
    };
    // Table order: by the bytes of the names.
    const Expected expected[] = {
        {"s:data\\a.txt", "data\\a.txt", false, "5"},
        {"s:data\\d", "data\\d", true, "0"},
        {"s:" + quoted, quoted, false, "1"},
        {"null", notEucKr, false, "1"},
        {"s:data\\" + kHangulUtf8 + ".txt", "data\\" + kHangulEucKr + ".txt", false, "1"},
    };
    for (size_t i = 0; i < 5; ++i) {
        std::map<std::string, std::string> members;
        ASSERT_TRUE(parseFlatObject(lines[i], members)) << lines[i];
        // Looking up an absent member inserts an empty string, so a missing key shows up as a
        // plain mismatch.
        EXPECT_EQ(members["number"], std::to_string(i + 1)) << lines[i];
        EXPECT_EQ(members["name"], expected[i].name) << lines[i];
        EXPECT_EQ(members["name_hex"], "s:" + hexOf(expected[i].bytes)) << lines[i];
        EXPECT_EQ(members["directory"], expected[i].directory ? "true" : "false") << lines[i];
        EXPECT_EQ(members["flags"], expected[i].directory ? "2" : "1") << lines[i];
        EXPECT_EQ(members["size"], expected[i].size) << lines[i];
        EXPECT_EQ(members["archive"], "s:" + cli::shownPath(grf)) << lines[i];
        for (const char* key : {"stored", "aligned", "offset"}) {
            // Only presence is checked. count() is used since, unlike [], it does not create the
            // key it asks about.
            EXPECT_EQ(members.count(key), 1u) << key << " in " << lines[i];
        }
    }
}

// ---- one entry to standard output ----

TEST_F(LongOptions, StdoutWritesTheEntrysBytesAndNothingElse) {
    const std::string grf = sample();
    const std::string missing = archives_ + "/missing.grf";
    struct Case {
        std::string name;
        std::string data;
        bool onWindows;
    };
    // The unreadable archive is named before the good one, so each round shows that the entry is
    // still found and written although the run ends with status 1.
    for (const Case& c : {Case{"data\\d\\b.spr", kBinary, true}, Case{"data/d/b.spr", kBinary, true},
                          Case{"data\\" + kHangulUtf8 + ".txt", "k", false}, Case{"top.txt", "t", true}}) {
        // Passes over this name alone; GTEST_SKIP would leave the whole test and drop the top.txt
        // case after it.
        if (cli::windowsPrograms() && !c.onWindows) continue;  // no UTF-8 locale there
        // Standard output as it came, with no line ends read as text's; a
        // report of an archive that does not open goes to standard error too.
        RunResult result = cli::runCommand(cli::commandLine(cli::programUnderTest().varnol,
                                                            {"--stdout", c.name, missing, grf}),
                                           work_, {"LANG=C.UTF-8"});
        result.err = cli::consoleText(result.err);
        EXPECT_EQ(result.out, c.data) << c.name;
        EXPECT_EQ(result.status, 1) << c.name;  // the missing archive
        EXPECT_EQ(result.err, "varnol: file " + cli::shownPath(missing) + " not found.\n"
                              "varnol: " + cli::shownPath(missing) + " can not be read: there is no such file.\n");
        EXPECT_TRUE(cli::listNames(work_).empty()) << "nothing is extracted";
    }
    // Without the missing archive the same kind of request succeeds, which ties the status 1 above
    // to that archive.
    EXPECT_EQ(run({"--stdout", "data\\a.txt", grf}).status, 0);
}

// Three ways to fail: no such entry, a directory, and data that does not uncompress. Each leaves
// standard output empty, so a caller that redirects it gets no partial file, and each names the
// entry on standard error with status 1.
TEST_F(LongOptions, StdoutOfWhatIsNoFileSaysSo) {
    const std::string grf = sample();
    const RunResult missing = run({"--stdout", "data\\none.txt", grf});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "varnol: data\\none.txt: no such entry in the archives.\n");
    EXPECT_EQ(missing.status, 1);
    const RunResult directory = run({"--stdout", "data\\d", grf});
    EXPECT_EQ(directory.out, "");
    EXPECT_EQ(directory.err, "varnol: data\\d: a directory, not a file, in the archives.\n");
    EXPECT_EQ(directory.status, 1);
    const std::string damaged = archive("bad.grf", {cli::corruptEntry("data\\bad.txt", "broken")});
    const RunResult unreadable = run({"--stdout", "data\\bad.txt", damaged});
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "varnol: uncompress error. file data\\bad.txt, Zret = -3\n");
    EXPECT_EQ(unreadable.status, 1);
}

// ---- --quiet and --directory ----

TEST_F(LongOptions, QuietExtractsWithoutItsLines) {
    const std::string grf = sample();
    // Puts a file in the way of one entry. Without -f it is kept and reported, yet this does not
    // make the run fail, and the other entries are still extracted.
    cli::writeFile(work_ + "/top.txt", "old");
    const RunResult result = run({"--quiet", grf});
    // Only what went wrong is said.
    EXPECT_EQ(result.out, "top.txt is exist.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(cli::readFile(work_ + "/data/d/b.spr"), std::optional<std::string>(kBinary));
    EXPECT_EQ(cli::readFile(work_ + "/top.txt"), std::optional<std::string>("old"));
}

TEST_F(LongOptions, DirectoryIsCreatedWhenMissing) {
    const std::string grf = sample();
    // The directory is relative to the program's current directory, and both missing levels are
    // created. The progress line counts in the whole table: the single selected entry is number 5
    // of 5, not 1 of 1.
    const RunResult result = run({"--directory", "new/deeper", "--only", "top.txt", grf});
    EXPECT_EQ(result.out, "Now extract 5/5\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(cli::readFile(work_ + "/new/deeper/top.txt"), std::optional<std::string>("t"));
    // An existing one is used as it is; it wins over -o.
    const RunResult again = run({"-o", "elsewhere", "--directory=new/deeper", "-f", "--only", "top.txt", grf});
    // This second run passes -f because top.txt is already there from the first; without it the
    // line would report an existing file instead.
    EXPECT_EQ(again.out, "Now extract 5/5\n");
    // The directory given to -o is not even created when --directory overrides it.
    EXPECT_FALSE(cli::exists(work_ + "/elsewhere"));
}

TEST_F(LongOptions, DirectoryThatCanNotBeMadeSaysWhy) {
    // A regular file takes the place of the parent directory, so file/below can not be made. The
    // message names both the directory asked for and the path that stood in the way.
    cli::writeFile(work_ + "/file", "x");
    const RunResult result = run({"--directory", "file/below", sample()});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "varnol: can not create directory " + cli::shownPath(work_ + "/file/below") + ": " +
                              cli::shownPath(work_ + "/file") + ": File exists.\n");
}

// ---- quillet ----

TEST_F(CliTest, QuilletHasHelpAndVersion) {
    const std::string quillet = cli::programUnderTest().quillet;
    const RunResult version = cli::runUnderTest(quillet, work_, {"--version"}, {});
    EXPECT_EQ(version.out, std::string("quillet ") + VARNOL_VERSION + "\n");
    EXPECT_EQ(version.status, 0);
    // The usage text is obtained by running without arguments, since quillet has no -h to ask for
    // it. The help must begin with exactly that text and add the long options after it.
    const RunResult usage = cli::runUnderTest(quillet, work_, {}, {});
    const RunResult help = cli::runUnderTest(quillet, work_, {"--help"}, {});
    EXPECT_EQ(help.status, 0);
    ASSERT_EQ(help.out.compare(0, usage.out.size(), usage.out), 0) << help.out;
    EXPECT_NE(help.out.find("  --version"), std::string::npos) << help.out;
    const RunResult unknown = cli::runUnderTest(quillet, work_, {"--magnify", "x.act"}, {});
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "quillet: unknown option --magnify (--help lists the options)\n");
    EXPECT_EQ(unknown.status, 1);
    // The letters stay as they were: -h is no option of quillet's.
    EXPECT_EQ(cli::runUnderTest(quillet, work_, {"-h"}, {}).status, 255);
}

}  // namespace

}  // namespace varnol
