// The two reports of the list command with -k: "filelist.txt", a message
// catalogue template with every name escaped to octal, and "hangle.html".
#include <cctype>

#include "cli_fixture.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::directoryEntry;
using cli::fileEntry;
using cli::RunResult;

// The table, in name order: 1 ab   2 data\d (a directory)   3 data\<U+AC00>.txt   4 q<backspace>
std::vector<cli::FixtureEntry> reportEntries() {
    // The entries are listed out of name order, so the expected numbers 1 to 4 cannot simply be
    // the order of this list. The hex escape in the second name ends at the dot, which is no hex
    // digit.
    return {fileEntry("q\x08", "backspace"), fileEntry("data\\\xB0\xA1.txt", "ga"), directoryEntry("data\\d"),
            fileEntry("ab", "ab")};
}

// The number is right-aligned in five columns. The commented msgid shows the raw name; the real
// one escapes every byte in octal: a is 97, so \141, and b is 98, so \142.
const std::string kRecord1 = "#    1 : \n#msgid \"ab\"\nmsgid \"\\141\\142\"\nmsgstr \"\"\n\n";
const std::string kRecord2 =
    "#    2 : \n#msgid \"data\\d\"\nmsgid \"\\144\\141\\164\\141\\134\\144\"\nmsgstr \"\"\n\n";
// Bytes above 127 are escaped as unsigned values: 0xB0 is 176, so \260, and 0xA1 is 161, so \241.
// The dot, 46, becomes \56 without a leading zero.
const std::string kRecord3 =
    "#    3 : \n#msgid \"data\\\xB0\xA1.txt\"\n"
    "msgid \"\\144\\141\\164\\141\\134\\260\\241\\56\\164\\170\\164\"\nmsgstr \"\"\n\n";
// Backspace is 8, hence \10: two digits, not padded to three.
const std::string kRecord4 = "#    4 : \n#msgid \"q\x08\"\nmsgid \"\\161\\10\"\nmsgstr \"\"\n\n";

// The page declares EUC-KR because names go into it as their stored bytes, such as B0 A1 in
// kLine3, and are not converted.
const std::string kHtmlHead =
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\"></head>\n<body>\n";
const std::string kHtmlTail = "</body>\n</html>\n";
const std::string kLine1 = "    1 : ab<br>\n";
const std::string kLine2 = "    2 : data\\d<br>\n";
const std::string kLine3 = "    3 : data\\\xB0\xA1.txt<br>\n";
const std::string kLine4 = "    4 : q\x08<br>\n";

// A name with the characters that HTML gives a meaning: the page shows them
// as text, the catalogue template keeps its octal escapes.
const std::string kMarkupName = "a<b>&\"c\"";
// The commented line keeps even the inner quotes raw; only the second msgid is escaped, where the
// quote, 34, is \42.
const std::string kMarkupRecord =
    "#    1 : \n#msgid \"a<b>&\"c\"\"\nmsgid \"\\141\\74\\142\\76\\46\\42\\143\\42\"\nmsgstr \"\"\n\n";
// The ampersand must be replaced only once: a second pass would turn &lt; into &amp;lt;.
const std::string kMarkupLine = "    1 : a&lt;b&gt;&amp;&quot;c&quot;<br>\n";

// emptyArchive passes an archive that has no entries, while noArchive passes no archive argument
// at all.
enum class Source { reportArchive, emptyArchive, noArchive, markupArchive };

struct ReportCase {
    const char* label;
    Source source;
    std::vector<std::string> options;
    std::string expectedList;  // standard output
    std::string expectedCatalogue;
    std::string expectedHtml;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReportCase. Failures then show the label.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.label; }

class Reports : public CliTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(Reports, AreWrittenByteForByte) {
    const ReportCase& c = GetParam();
    // A copy, since the parameter is const and the archive path still has to follow the options.
    std::vector<std::string> args = c.options;
    if (c.source == Source::reportArchive) args.push_back(archive("report.grf", reportEntries()));
    if (c.source == Source::emptyArchive) args.push_back(archive("empty.grf", {}));
    if (c.source == Source::markupArchive) args.push_back(archive("markup.grf", {fileEntry(kMarkupName, "m")}));
    // Reports replace older files of the same names.
    cli::writeFile(work_ + "/filelist.txt", std::string(5000, 'x'));
    // 5000 bytes is longer than any expected report, so a file overwritten without being truncated
    // would show leftover letters at its end.
    cli::writeFile(work_ + "/hangle.html", std::string(5000, 'y'));

    const RunResult result = run(args);
    EXPECT_EQ(result.out, c.expectedList);
    EXPECT_EQ(result.status, 0);
    // readFile gives an optional, and an absent file equals no string: where the expected
    // catalogue is empty, an empty file must still exist.
    EXPECT_EQ(cli::readFile(work_ + "/filelist.txt"), c.expectedCatalogue);
    EXPECT_EQ(cli::readFile(work_ + "/hangle.html"), c.expectedHtml);
    // This also catches a folder created for -o, and it relies on the archives lying outside
    // work_.
    EXPECT_EQ(cli::listNames(work_).size(), 2u) << "only the two reports are written";
}

// Numbers belong to the whole table, not to the filtered list: with -m data the first line shown
// is number 2.
INSTANTIATE_TEST_SUITE_P(
    Reports, Reports,
    ::testing::Values(
        ReportCase{"every entry", Source::reportArchive, {"-t", "-k"},
                   "1\tab\n2\tdata\\d\n3\tdata\\\xB0\xA1.txt\n4\tq\x08\n",
                   kRecord1 + kRecord2 + kRecord3 + kRecord4,
                   kHtmlHead + kLine1 + kLine2 + kLine3 + kLine4 + kHtmlTail},
        ReportCase{"filtered, numbers keep their gaps", Source::reportArchive, {"-t", "-k", "-m", "data"},
                   "2\tdata\\d\n3\tdata\\\xB0\xA1.txt\n", kRecord2 + kRecord3,
                   kHtmlHead + kLine2 + kLine3 + kHtmlTail},
        ReportCase{"filtered on the last entry", Source::reportArchive, {"-tk", "-m", "q"}, "4\tq\x08\n", kRecord4,
                   kHtmlHead + kLine4 + kHtmlTail},
        ReportCase{"filter matching nothing", Source::reportArchive, {"-t", "-k", "-m", "zzz"}, "", "",
                   kHtmlHead + kHtmlTail},
        ReportCase{"archive without entries", Source::emptyArchive, {"-t", "-k"}, "", "", kHtmlHead + kHtmlTail},
        ReportCase{"no archive at all", Source::noArchive, {"-t", "-k"}, "", "", kHtmlHead + kHtmlTail},
        ReportCase{"-o does not move the reports", Source::reportArchive, {"-t", "-k", "-o", "elsewhere", "-m", "ab"},
                   "1\tab\n", kRecord1, kHtmlHead + kLine1 + kHtmlTail},
        ReportCase{"names with markup characters", Source::markupArchive, {"-t", "-k"}, "1\t" + kMarkupName + "\n",
                   kMarkupRecord, kHtmlHead + kMarkupLine + kHtmlTail}),
    [](const ::testing::TestParamInfo<ReportCase>& info) {
        // The label, in the letters and digits a test name may hold.
        std::string name;
        for (const char* p = info.param.label; *p != '\0'; ++p) {
            // The cast matters: isalnum is undefined for negative char values. Digits count as
            // letters here.
            const bool letter = std::isalnum(static_cast<unsigned char>(*p)) != 0;
            if (letter) {
                // For example, "-o does not move the reports" becomes o_does_not_move_the_reports:
                // the leading dash is dropped because name is still empty, and a run of other
                // characters gives one underscore.
                name.push_back(*p);
            } else if (!name.empty() && name.back() != '_') {
                name.push_back('_');
            }
        }
        while (!name.empty() && name.back() == '_') name.pop_back();
        return name;
    });

// A report that cannot be written is reported and fails the run; the other
// report is still written.
TEST_F(CliTest, ReportThatCannotBeCreatedFailsTheRun) {
    const std::string a = archive("report.grf", reportEntries());
    // A directory in the report's place makes creation fail even for a privileged user, whom file
    // permissions would not stop.
    cli::makeDirectories(work_ + "/filelist.txt");
    const RunResult result = run({"-t", "-k", "-m", "ab", a});
    EXPECT_NE(result.status, 0);
    // rfind with position 0 tests for a prefix: the list itself comes out first and complete,
    // whatever message follows.
    EXPECT_EQ(result.out.rfind("1\tab\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("filelist.txt"), std::string::npos) << result.out;
    EXPECT_EQ(cli::readFile(work_ + "/hangle.html"), kHtmlHead + kLine1 + kHtmlTail);
}

TEST_F(CliTest, ReportThatCannotBeWrittenFailsTheRun) {
    if (!cli::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    if (cli::windowsPrograms()) GTEST_SKIP() << "a Windows program does not meet this system's devices";
    const std::string a = archive("report.grf", reportEntries());
    // Opening /dev/full succeeds and only writing fails, so the error may surface as late as a
    // flush or close. The page is not read back, as the device reads as endless zeros.
    ASSERT_EQ(::symlink("/dev/full", (work_ + "/hangle.html").c_str()), 0);
    const RunResult result = run({"-t", "-k", "-m", "ab", a});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.out.find("hangle.html"), std::string::npos) << result.out;
    EXPECT_EQ(cli::readFile(work_ + "/filelist.txt"), kRecord1);
}

}  // namespace

}  // namespace varnol
