// The correspondence-file patch: line format, pairing of the two files, the
// limits, and the batch command (-9 with -l and -T).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "app/correspondence_patch.h"
#include "merge_cli_fixture.h"

namespace varnol {

using namespace mergefx;
using mergecli::runVarnol;

namespace {

// A FILE holding text, read back from the start.
FILE* textFile(const std::string& text) {
    // std::tmpfile opens in binary mode, so the CR and LF bytes of the cases reach the reader
    // unchanged. The caller must close the file, which also deletes it.
    FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    // A stream that was written to has to be repositioned before it is read; this also puts the
    // reader at the first byte.
    std::rewind(file);
    return file;
}

struct Matched {
    std::string pairs;  // "entry <- file;" for each pair
    int problems = 0;
    std::string out;
};

// The order turns round here: the tests give the list first, while matchListFile takes the taio
// file first. The names passed along are the ones its messages show.
Matched match(const std::string& list, const std::string& taio) {
    FILE* listFile = textFile(list);
    FILE* taioFile = textFile(taio);
    Matched result;
    testing::internal::CaptureStdout();
    // matchListFile is called once, before the loop starts, and problems comes back through the
    // reference.
    for (const PatchPair& pair : matchListFile(taioFile, "taio.txt", listFile, "list.txt", result.problems)) {
        result.pairs += std::string(pair.entryName) + " <- " + pair.filePath + ";";
    }
    result.out = testing::internal::GetCapturedStdout();
    std::fclose(listFile);
    std::fclose(taioFile);
    return result;
}

struct PairCase {
    // This is also the test name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string list;
    std::string taio;
    std::string pairs;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class CorrespondencePairs : public ::testing::TestWithParam<PairCase> {};

// No row here counts as a problem: numbers without a partner and lines without a TAB are passed
// over in silence.
TEST_P(CorrespondencePairs, OneForwardPassOverBothFiles) {
    const PairCase& c = GetParam();
    const Matched m = match(c.list, c.taio);
    EXPECT_EQ(m.pairs, c.pairs);
    EXPECT_EQ(m.problems, 0);
    EXPECT_EQ(m.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorrespondencePairs,
    ::testing::Values(
        PairCase{"skips_list_numbers_without_a_file", "1\tdata\\one\n2\tdata\\two\n3\tdata\\three\n5\tdata\\five\n",
                 "5\tf5\n2\tf2\n", "data\\two <- f2;data\\five <- f5;"},
        PairCase{"a_missing_number_stops_the_pairing", "1\tdata\\one\n2\tdata\\two\n3\tdata\\three\n5\tdata\\five\n",
                 "2\tf2\n4\tf4\n", "data\\two <- f2;"},
        PairCase{"descending_list_pairs_at_most_once", "5\tdata\\five\n3\tdata\\three\n2\tdata\\two\n",
                 "2\tf2\n3\tf3\n5\tf5\n", "data\\two <- f2;"},
        PairCase{"crlf_line_ends", "7\tdata\\a.txt\r\n", "7\tlocal\\a.txt\r\n", "data\\a.txt <- local\\a.txt;"},
        PairCase{"lines_without_tab_are_ignored", "\n1 data\\one\n1\tdata\\one\n", "no tab here\n\n1\tf1", "data\\one <- f1;"},
        PairCase{"no_digits_is_number_zero", "x\tdata\\zero\n", "\tf0\n", "data\\zero <- f0;"},
        PairCase{"blanks_sign_and_trailing_text", "  -3abc\tdata\\minus\n+4\tdata\\plus\n", "4\tf4\n-3\tf-3\n",
                 "data\\minus <- f-3;data\\plus <- f4;"},
        PairCase{"further_tabs_belong_to_the_text", "1\tdata\\a\tb\n", "1\tf\t1\n", "data\\a\tb <- f\t1;"},
        PairCase{"one_final_cr_or_lf_goes", "1\tdata\\a\r\r\n2\tdata\\b\r", "1\tf1\n2\tf2\n",
                 "data\\a\r <- f1;data\\b <- f2;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CorrespondenceLimits, LongTextsAndLongLinesAreReportedAndSkipped) {
    // 259 bytes is the longest text accepted after the TAB; one more character makes the line a
    // reported one.
    const std::string text259(259, 't');
    // Blanks before the number are allowed, so they lengthen the line without changing its number
    // or text: 250 blanks, the digit, the TAB and 259 characters make 511.
    const std::string blanks250(250, ' ');
    // 511 characters exactly: accepted. 512 characters: reported.
    const std::string line511 = blanks250 + "2\t" + text259;
    ASSERT_EQ(line511.size(), 511u);
    const std::string list = "1\t" + text259 + "x\n" + line511 + "\n" + " " + line511 + "\n3\tdata\\three\n";
    const std::string taio = "1\tf1\n2\tf2\n3\tf3\n";
    // Record 1's list line is skipped, so 1 is never found and nothing pairs.
    const Matched m = match(list, taio);
    EXPECT_EQ(m.pairs, "");
    EXPECT_EQ(m.problems, 2);
    EXPECT_EQ(m.out, "list.txt line 1: the text after the TAB is longer than 259 bytes. skipped.\n"
                     "list.txt line 3 is longer than 511 characters. skipped.\n");

    // With no record 1, number 2 pairs with the first line. The search for 3 then steps over the
    // 512-character line and still finds its partner: a skipped line does not end the pass.
    const Matched second = match("2\t" + text259 + "\n" + " " + line511 + "\n3\tdata\\three\n", "2\tf2\n3\tf3\n");
    EXPECT_EQ(second.pairs, std::string("") + text259 + " <- f2;data\\three <- f3;");
    EXPECT_EQ(second.problems, 1);
    EXPECT_EQ(second.out, "list.txt line 2 is longer than 511 characters. skipped.\n");

    // The same limit holds for the taio file. Its first record is dropped, and the second one with
    // number 1 takes the pair.
    const Matched third = match("1\tdata\\one\n", "1\t" + std::string(260, 'p') + "\n1\tf1\n");
    EXPECT_EQ(third.pairs, "data\\one <- f1;");
    EXPECT_EQ(third.problems, 1);
    EXPECT_EQ(third.out, "taio.txt line 1: the text after the TAB is longer than 259 bytes. skipped.\n");
}

// Values beyond int stop at its ends. Leading white space, here a vertical tab, a form feed and a
// blank, is passed over, and reading ends at the first other character. A sign must touch its
// digits, so "- 1" gives 0.
TEST(CorrespondenceLimits, NumbersSaturateLikeAtoiOnOverflow) {
    EXPECT_EQ(correspondenceNumber("2147483647"), 2147483647);
    EXPECT_EQ(correspondenceNumber("99999999999999"), 2147483647);
    EXPECT_EQ(correspondenceNumber("-99999999999999"), -2147483647 - 1);
    EXPECT_EQ(correspondenceNumber("\v\f 12x"), 12);
    EXPECT_EQ(correspondenceNumber("- 1"), 0);
}

// ---- the batch command ----

namespace {

void writeText(const std::string& path, const std::string& text) { writeFile(path, textBytes(text)); }

// The version is four little-endian bytes at offset 42, hence the 46 bytes needed. A shorter file
// gives 0, which no case expects, so it fails the comparison instead of being read past its end.
uint32_t headerVersion(const std::string& path) {
    const Bytes bytes = readFile(path);
    return bytes.size() >= 46 ? readLe32(bytes.data() + 42) : 0;
}

// A failed read returns a marker text, so the comparison in the test shows it. The data is copied
// with its length and needs no final zero.
std::string entryText(ArchiveSet& set, const char* name) {
    if (!set.readEntry(name)) return "<unreadable>";
    return std::string(reinterpret_cast<const char*>(set.entryData()), set.entryDataLength());
}

}  // namespace

class CorrespondenceCommand : public ::testing::Test {
protected:
    // The taio numbers are out of order, and missing.bin is never written, so a run on these files
    // has one pair it cannot read. Tests overwrite the files they want different.
    void SetUp() override {
        writeText(dir.file("list.txt"), "1\tdata\\one.txt\n2\tdata\\two.txt\n3\tdata\\three.txt\n");
        writeText(dir.file("taio.txt"), "3\tlocal3.bin\n1\tlocal1.bin\n2\tmissing.bin\n");
        writeText(dir.file("local1.bin"), "first");
        writeText(dir.file("local3.bin"), "third");
    }
    mergecli::OpenScratchDir dir;
};

TEST_F(CorrespondenceCommand, BuildsTheVersionTheOptionsAsk) {
    struct Case {
        std::vector<std::string> options;
        uint32_t version;
    };
    for (const Case& c : {Case{{"-9", "-P"}, 0x103}, Case{{"-9", "-p"}, 0x200}, Case{{"-9"}, 0x103}}) {
        // The three rounds share one folder. Writing plain text over the archive keeps a round
        // from passing on the result of the one before, and shows that an existing file is
        // replaced.
        writeText(dir.file("update.gpf"), "an older file that is replaced");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-l", "list.txt", "-T", "taio.txt"});
        const mergecli::Run run = runVarnol(dir.path(), args);
        // The pair whose local file is missing is reported and left out.
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(run.out, "can not read missing.bin: No such file or directory. not added.\n");
        EXPECT_EQ(headerVersion(dir.file("update.gpf")), c.version);
        ArchiveSet patch;
        // The archive is opened for its contents as well, because the table alone would not show
        // that each entry got the bytes of its own local file.
        ASSERT_EQ(patch.openArchive(dir.file("update.gpf").c_str()), OpenResult::opened);
        EXPECT_EQ(namesOf(tableOf(dir.file("update.gpf"))), "data\\one.txt;data\\three.txt;");
        EXPECT_EQ(entryText(patch, "data\\one.txt"), "first");
        EXPECT_EQ(entryText(patch, "data\\three.txt"), "third");
    }
}

TEST_F(CorrespondenceCommand, WithoutPairsTheArchiveHasNoEntries) {
    // The list has no number 9, so nothing pairs. That is no failure: the status is 0 and an
    // archive with an empty table is written.
    writeText(dir.file("taio.txt"), "9\tlocal1.bin\n");
    const mergecli::Run run = runVarnol(dir.path(), {"-9", "-p", "-l", "list.txt", "-T", "taio.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(tableOf(dir.file("update.gpf")).size(), 0u);
}

TEST_F(CorrespondenceCommand, LongLineIsReportedTheRestIsBuilt) {
    writeText(dir.file("list.txt"), "1\tdata\\one.txt\n3\t" + std::string(600, 'n') + "\n");
    writeText(dir.file("taio.txt"), "1\tlocal1.bin\n");
    const mergecli::Run run = runVarnol(dir.path(), {"-9", "-l", "list.txt", "-T", "taio.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(namesOf(tableOf(dir.file("update.gpf"))), "data\\one.txt;");

    writeText(dir.file("taio.txt"), "1\tlocal1.bin\n3\tlocal3.bin\n");
    const mergecli::Run reported = runVarnol(dir.path(), {"-9", "-l", "list.txt", "-T", "taio.txt"});
    EXPECT_EQ(reported.status, 1);
    EXPECT_EQ(reported.out, "list.txt line 2 is longer than 511 characters. skipped.\n");
    EXPECT_EQ(namesOf(tableOf(dir.file("update.gpf"))), "data\\one.txt;");
}

// A local file that exists but cannot be read is named with the cause and
// left out, and the run fails; the other pairs make a complete patch. The
// unreadable file is made unreadable for root too (a folder, a dangling
// link) or the program runs as nobody.
struct UnreadableSource {
    const char* label;
    // This is the errno whose strerror text the message must end in.
    int error;
    void (*make)(const std::string& path);
    // Rows with false are skipped when the program under test is a Windows one.
    bool onWindows;
};

void PrintTo(const UnreadableSource& c, std::ostream* os) { *os << c.label; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside that of CorrespondenceCommand.
class CorrespondenceUnreadable : public CorrespondenceCommand,
                                 public ::testing::WithParamInterface<UnreadableSource> {};

TEST_P(CorrespondenceUnreadable, IsReportedAndTheRunFails) {
    if (cli::windowsPrograms() && !GetParam().onWindows) GTEST_SKIP() << "no such file for a Windows program";
    // bad.bin has number 2, between two readable files, so the result shows that building goes on
    // after the failure.
    writeText(dir.file("taio.txt"), "3\tlocal3.bin\n1\tlocal1.bin\n2\tbad.bin\n");
    GetParam().make(dir.file("bad.bin"));
    mergecli::RunOptions asNobody;
    // Root may read a file whatever its permission bits say, so the row with mode 0 needs a
    // program without those rights.
    asNobody.unprivileged = true;
    const mergecli::Run run = runVarnol(dir.path(), {"-9", "-p", "-l", "list.txt", "-T", "taio.txt"}, asNobody);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string("can not read bad.bin: ") + std::strerror(GetParam().error) + ". not added.\n");
    EXPECT_EQ(namesOf(tableOf(dir.file("update.gpf"))), "data\\one.txt;data\\three.txt;");
}

// The dangling link gives ENOENT, as a missing file does, because opening follows the link to its
// absent target. The lambdas capture nothing, which lets them convert to the plain function
// pointer in make.
INSTANTIATE_TEST_SUITE_P(
    CorrespondenceCommand, CorrespondenceUnreadable,
    ::testing::Values(
        UnreadableSource{"a folder", EISDIR, [](const std::string& path) { ::mkdir(path.c_str(), 0755); }, true},
        UnreadableSource{"a dangling link", ENOENT,
                         [](const std::string& path) { ::symlink("nothing-here", path.c_str()); }, false},
        UnreadableSource{"no read permission", EACCES,
                         [](const std::string& path) {
                             // The text is written before the mode is set to 0, since an ordinary
                             // user could not open the file for writing afterwards.
                             writeText(path, "secret");
                             ::chmod(path.c_str(), 0);
                         },
                         false}),
    [](const ::testing::TestParamInfo<UnreadableSource>& info) { return "case" + std::to_string(info.index); });

// In each run one of the two files is there and the other is not, so the message has to name the
// right one. After both, no update.gpf may exist.
TEST_F(CorrespondenceCommand, FileThatCannotBeOpenedIsNamed) {
    mergecli::Run run = runVarnol(dir.path(), {"-9", "-l", "list.txt", "-T", "absent.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Can't open\r\n  absent.txt\r\n");
    run = runVarnol(dir.path(), {"-9", "-l", "absent-list.txt", "-T", "taio.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Can't open\r\n  absent-list.txt\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("update.gpf")));
}

TEST_F(CorrespondenceCommand, WithoutBothFilesTheDialogNeedsADisplay) {
    // This changes the environment of the test process itself, and the test does not put the
    // variable back.
    unsetenv("DISPLAY");
    // One file alone is not enough for the batch command: -l without -T, and -T without -l, lead
    // to the dialog just as a bare -9 does.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-9"}, {"-9", "-l", "list.txt"}, {"-9", "-T", "taio.txt"}}) {
        const mergecli::Run run = runVarnol(dir.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "The correspondence-file dialog (-9 without -l and -T) needs a display: " +
                               cli::noDisplayReason() + ".\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("update.gpf")));
}

}  // namespace varnol
