// Dialog 101 on the headless backend: checking, building in both versions,
// the browse buttons and the folder they move to, and every failure shown in
// the result field.
#include <cerrno>
#include <cstring>

#include "app/commands.h"
#include "dialog_fixture.h"
#include "platform/file.h"

namespace varnol {

using namespace dialogtest;
using dialog::Window;
namespace headless = dialog::headless;

namespace {

// Control ids of dialog 101. The tests write the rest as bare numbers: 1001 and 1002 choose the
// version, 1004 and 1009 browse for the two input files, 1005 checks, 1006 builds and 8 closes.
constexpr int kTaioField = 1003;
constexpr int kListField = 1007;
constexpr int kResult = 1010;

// Puts a small matching set of input files into the test's own folder, which is also the current
// one, so scripts can type bare names such as "list.txt" and find update.gpf there afterwards.
class CorrespondenceDialog : public DialogTest {
protected:
    // The base SetUp has to come first: it enters the temporary folder and resets the headless
    // backend before a script is queued.
    void SetUp() override {
        DialogTest::SetUp();
        writeFileBytes(file("list.txt"), bytesOf("1\tdata\\one.txt\n2\tdata\\two.txt\n3\tdata\\three.txt\n"));
        // The two files are joined by the number before the TAB: 2 gives two.bin -> data\two.txt.
        // Number 1 is in list.txt alone, so it makes no pair, and 3 stands before 2 here although
        // the results show 2 first.
        writeFileBytes(file("taio.txt"), bytesOf("3\tthree.bin\n2\ttwo.bin\n"));
        writeFileBytes(file("two.bin"), bytesOf("second"));
        writeFileBytes(file("three.bin"), bytesOf("third"));
    }

    // Runs the dialog with the script; returns runCorrespondenceDialog's status.
    int run(const std::function<void(Window&)>& script) {
        // The script is queued before the call because the dialog runs it while it is open;
        // control returns here once the window has ended. Whatever the script reads from the
        // window must therefore be copied into the test's variables.
        headless::queueScript(script);
        testing::internal::CaptureStdout();
        const int status = runCorrespondenceDialog();
        out_ = testing::internal::GetCapturedStdout();
        return status;
    }

    // Console output of the latest run, replaced by the next one. Most tests expect it to be
    // empty, since the dialog reports in its result field.
    std::string out_;
};

// Typing replaces what a field held, so a script may call this twice in one window to try other
// names.
void fill(Window& w, const std::string& taio, const std::string& list) {
    headless::typeText(w, kTaioField, taio);
    headless::typeText(w, kListField, list);
}

}  // namespace

TEST_F(CorrespondenceDialog, CheckShowsThePairsAndBuildsNothing) {
    std::string shown;
    bool version1Checked = false;
    EXPECT_EQ(run([&](Window& w) {
                  // Read before anything is clicked, so this is the choice the dialog opens with.
                  version1Checked = dialog::isChecked(w, 1001) && !dialog::isChecked(w, 1002);
                  fill(w, "taio.txt", "list.txt");
                  headless::click(w, 1005);
                  shown = dialog::text(w, kResult);
                  headless::click(w, 8);
                  // The end result has to be read inside the script, where the window still
                  // exists.
                  EXPECT_EQ(headless::endResult(w), dialog::kCloseResult);
              }),
              0);
    EXPECT_TRUE(version1Checked);
    EXPECT_EQ(shown, "two.bin\r\n -> data\\two.txt\r\nthree.bin\r\n -> data\\three.txt\r\n");
    EXPECT_FALSE(std::filesystem::exists(file("update.gpf")));
    EXPECT_EQ(out_, "");
}

TEST_F(CorrespondenceDialog, BuildWritesUpdateGpfInTheChosenVersion) {
    for (const auto& [radio, version] : {std::pair{1001, 0x103}, std::pair{1002, 0x200}}) {
        // Without this, a build that wrote nothing in the second round would go unnoticed, as the
        // first round's patch would be opened again.
        std::filesystem::remove(file("update.gpf"));
        // The init-capture copies radio because a structured binding could not be captured by a
        // lambda before C++20.
        run([&, radio = radio](Window& w) {
            fill(w, "taio.txt", "list.txt");
            headless::click(w, radio);
            headless::click(w, 1006);
        });
        ArchiveSet patch;
        ASSERT_EQ(patch.openArchive(file("update.gpf").c_str()), OpenResult::opened) << radio;
        EXPECT_EQ(patch.archiveVersion(0), version);
        ASSERT_EQ(patch.entryCount(), 2);
        // readEntry fills the buffer that entryData points to, so a failure must stop the test
        // before the next line reads it.
        ASSERT_TRUE(patch.readEntry("data\\three.txt"));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(patch.entryData()), patch.entryDataLength()), "third");
    }
}

TEST_F(CorrespondenceDialog, FilesThatDoNotOpenAreShownInTheResultField) {
    const struct {
        catalogue::Language language;
        const char* cannotOpen;
    } cases[] = {{catalogue::Language::english, "Can't open"}, {catalogue::Language::japanese, "開けません"}};
    // In each language the check meets a missing pair file, then the build meets a missing list.
    // The field shows the name as it was typed, without a folder, and the failed build leaves no
    // update.gpf.
    for (const auto& c : cases) {
        useBuiltCatalogue(c.language);
        std::vector<std::string> shown;
        run([&](Window& w) {
            fill(w, "nothing.txt", "list.txt");
            headless::click(w, 1005);
            shown.push_back(dialog::text(w, kResult));
            fill(w, "taio.txt", "nolist.txt");
            headless::click(w, 1006);
            shown.push_back(dialog::text(w, kResult));
        });
        const std::string cannotOpen = c.cannotOpen;
        EXPECT_EQ(shown, (std::vector<std::string>{cannotOpen + "\r\n  nothing.txt\r\n",
                                                   cannotOpen + "\r\n  nolist.txt\r\n"}));
        EXPECT_FALSE(std::filesystem::exists(file("update.gpf")));
        EXPECT_EQ(out_, "");
    }
    useBuiltCatalogue();
}

// A pair whose local file cannot be read is named, with the cause, by the
// check (which lists the pair all the same) and by the build (which leaves
// it out).
TEST_F(CorrespondenceDialog, UnreadableSourcesAreNamedByCheckAndBuild) {
    std::filesystem::remove(file("two.bin"));
    std::filesystem::create_directory(file("two.bin"));  // a folder cannot be read, not even by root
    // The expected cause comes from the C library itself, so the test does not depend on its
    // wording. It is the same text within both languages' messages.
    const std::string cause = std::strerror(EISDIR);
    const struct {
        catalogue::Language language;
        std::string checked, built;
    } cases[] = {
        {catalogue::Language::english, "can not read two.bin: " + cause + ". it will not be added.\r\n",
         "can not read two.bin: " + cause + ". not added.\r\n"},
        {catalogue::Language::japanese, "two.bin を読めないので追加されません（" + cause + "）。\r\n",
         "two.bin を読めないので追加しません（" + cause + "）。\r\n"},
    };
    for (const auto& c : cases) {
        useBuiltCatalogue(c.language);
        std::filesystem::remove(file("update.gpf"));
        std::vector<std::string> shown;
        run([&](Window& w) {
            fill(w, "taio.txt", "list.txt");
            // Check and build follow each other in one window. The second text holds the pairs and
            // the build's message but not the check's, which shows that the build replaces the
            // field instead of adding to it.
            headless::click(w, 1005);
            shown.push_back(dialog::text(w, kResult));
            headless::click(w, 1006);
            shown.push_back(dialog::text(w, kResult));
        });
        const std::string pairs = "two.bin\r\n -> data\\two.txt\r\nthree.bin\r\n -> data\\three.txt\r\n";
        EXPECT_EQ(shown, (std::vector<std::string>{pairs + c.checked, pairs + c.built}));
        ArchiveSet patch;
        ASSERT_EQ(patch.openArchive(file("update.gpf").c_str()), OpenResult::opened);
        // One unreadable source does not stop the build: three.bin is still packed, although the
        // field lists both pairs.
        EXPECT_EQ(patch.entryCount(), 1);
        EXPECT_TRUE(patch.readEntry("data\\three.txt"));
        EXPECT_EQ(out_, "");
    }
    useBuiltCatalogue();
}

// The checker's messages, in the language of the window.
TEST_F(CorrespondenceDialog, TheBatchFormsReportsFollowThePairs) {
    writeFileBytes(file("list.txt"), bytesOf("2\tdata\\two.txt\n3\t" + std::string(300, 'x') + "\n"));
    std::filesystem::create_directory(file("update.gpf"));  // cannot be created as a file
    const struct {
        catalogue::Language language;
        const char* messages;
    } cases[] = {
        {catalogue::Language::english,
         "list.txt line 2: the text after the TAB is longer than 259 bytes. skipped.\r\n"
         "can not create update.gpf.\r\n"},
        {catalogue::Language::japanese,
         "list.txt の 2 行目はタブの後が 259 バイトを超えるので飛ばします。\r\n"
         "update.gpf を作れません。\r\n"},
    };
    for (const auto& c : cases) {
        useBuiltCatalogue(c.language);
        std::string shown;
        run([&](Window& w) {
            fill(w, "taio.txt", "list.txt");
            headless::click(w, 1006);
            shown = dialog::text(w, kResult);
        });
        // The order is fixed: the pairs, then the skipped list line, then the patch that could not
        // be created.
        EXPECT_EQ(shown, std::string("two.bin\r\n -> data\\two.txt\r\n") + c.messages);
    }
}

// The archive writer's messages as it writes update.gpf, in the language of
// the window: a name it stores shortened, and a write that fails.
TEST_F(CorrespondenceDialog, TheWritersMessagesAreInTheWindowsLanguage) {
    // The name has 5 + 120 + 4 = 129 bytes, short enough for the 259-byte limit on list lines but
    // long enough for the archive writer to warn about.
    const std::string longName = "data\\" + std::string(120, 'n') + ".txt";
    writeFileBytes(file("list.txt"), bytesOf("2\tdata\\two.txt\n3\t" + longName + "\n"));
    const std::string english = "WARNING: Filename " + longName + " is long. Change ENTRY_FILENAME_LEN\r\n";
    const std::string japanese = "警告: ファイル名 " + longName + " は長いので短くして格納します。\r\n";
    const std::string patch = file("update.gpf");
    const struct {
        catalogue::Language language;
        uint64_t failingWrite;  // 0: none; else the nth write operation fails
        std::string messages;
    } cases[] = {
        {catalogue::Language::english, 0, english},
        {catalogue::Language::japanese, 0, japanese},
        {catalogue::Language::english, 1, english + "can not write " + patch + ".\r\nupdate.gpf is not complete.\r\n"},
        {catalogue::Language::japanese, 1, japanese + patch + " を書けません。\r\nupdate.gpf は完全ではありません。\r\n"},
    };
    for (const auto& c : cases) {
        useBuiltCatalogue(c.language);
        std::filesystem::remove(file("update.gpf"));
        std::string shown;
        // Armed just before the run, after the test has written its input files, and switched off
        // right after it so that later writes are not hit.
        platform::injectWriteFailure(c.failingWrite);
        run([&](Window& w) {
            fill(w, "taio.txt", "list.txt");
            headless::click(w, 1006);
            shown = dialog::text(w, kResult);
        });
        platform::injectWriteFailure(0);
        // The pairs show the long name in full although it is stored shortened. With a failing
        // write, the warning still comes first, then the writer's message with the full path, then
        // the dialog's own line with the bare file name.
        EXPECT_EQ(shown, "two.bin\r\n -> data\\two.txt\r\nthree.bin\r\n -> " + longName + "\r\n" + c.messages)
            << c.failingWrite;
        EXPECT_EQ(out_, "");
    }
    useBuiltCatalogue();
}

// Entry names are EUC-KR; the field shows them in UTF-8, in the pairs and in
// the writer's reports alike, and bytes that are not EUC-KR as %XX.
TEST_F(CorrespondenceDialog, KoreanEntryNamesAreShownInUtf8) {
    // Sixty two-byte characters after "data\" make 125 bytes in EUC-KR and 185 in UTF-8. The
    // writer's warning must show the converted form, like the pairs.
    std::string longName = "data\\";
    std::string longShown = "data\\";
    for (int i = 0; i < 60; ++i) {
        longName += "\xC7\xD1";       // 한 in EUC-KR
        longShown += "\xED\x95\x9C";  // and in UTF-8
    }
    // The byte 80 cannot begin an EUC-KR character, so it is shown as %80; the x after it is an
    // ordinary letter, since the hex escape ends before it.
    writeFileBytes(file("list.txt"),
                   bytesOf("2\tdata\\\xC7\xD1\xB1\xDB.txt\n3\t" + longName + "\n4\tdata\\\x80x.txt\n"));
    // four.bin is never created, which adds an ENOENT report after the warning about three.bin's
    // name.
    writeFileBytes(file("taio.txt"), bytesOf("2\ttwo.bin\n3\tthree.bin\n4\tfour.bin\n"));
    std::string shown;
    run([&](Window& w) {
        fill(w, "taio.txt", "list.txt");
        headless::click(w, 1006);
        shown = dialog::text(w, kResult);
    });
    EXPECT_EQ(shown, "two.bin\r\n -> data\\\xED\x95\x9C\xEA\xB8\x80.txt\r\n"
                     "three.bin\r\n -> " + longShown + "\r\n"
                     "four.bin\r\n -> data\\%80x.txt\r\n"
                     "警告: ファイル名 " + longShown + " は長いので短くして格納します。\r\n"
                     "four.bin を読めないので追加しません（" + std::string(std::strerror(ENOENT)) + "）。\r\n");
    // The patch keeps the names' own bytes.
    ArchiveSet patch;
    ASSERT_EQ(patch.openArchive(file("update.gpf").c_str()), OpenResult::opened);
    EXPECT_TRUE(patch.readEntry("data\\\xC7\xD1\xB1\xDB.txt"));
}

TEST_F(CorrespondenceDialog, BrowsingFillsTheFieldAndMovesTheDialogsFolder) {
    std::filesystem::create_directory(file("elsewhere"));
    writeFileBytes(file("elsewhere/taio.txt"), bytesOf("2\tfar.bin\n"));
    writeFileBytes(file("elsewhere/far.bin"), bytesOf("far away"));
    writeFileBytes(file("elsewhere/list.txt"), bytesOf("2\tdata\\far.txt\n"));
    // Answers are taken in the order they are queued, one for each chooser that opens.
    headless::answerChooser(file("elsewhere/taio.txt"));
    headless::answerChooser(std::nullopt);  // the second browse is cancelled
    std::vector<std::string> fields;
    run([&](Window& w) {
        headless::click(w, 1004);
        // The test folder has a list.txt too, but its number 2 is data\two.txt. Finding
        // data\far.txt in the patch shows that the list beside the chosen file was used.
        headless::typeText(w, kListField, "list.txt");  // relative: in the folder browsed to
        headless::click(w, 1009);
        fields = {dialog::text(w, kTaioField), dialog::text(w, kListField)};
        headless::click(w, 1006);
    });
    EXPECT_EQ(fields, (std::vector<std::string>{file("elsewhere/taio.txt"), "list.txt"}));
    ASSERT_EQ(headless::chooserRequests().size(), 2u);
    EXPECT_EQ(headless::chooserRequests()[0].title, "対応ファイル");
    EXPECT_EQ(headless::chooserRequests()[1].title, "対応ファイル");
    EXPECT_EQ(headless::chooserRequests()[1].start, file("elsewhere"));  // where the first one left off
    // The patch goes to the dialog's folder as well, while the process's current directory,
    // checked last, stays where it was.
    EXPECT_FALSE(std::filesystem::exists(file("update.gpf")));
    ArchiveSet patch;
    ASSERT_EQ(patch.openArchive(file("elsewhere/update.gpf").c_str()), OpenResult::opened);
    ASSERT_TRUE(patch.readEntry("data\\far.txt"));
    EXPECT_EQ(patch.entryDataLength(), 8u);
    EXPECT_EQ(std::filesystem::current_path(), path());
}

TEST_F(CorrespondenceDialog, NoPairsBuildsAnEmptyPatchAndShowsAnEmptyField) {
    // Number 9 is not in list.txt, so the build has nothing to pack.
    writeFileBytes(file("taio.txt"), bytesOf("9\tnine.bin\n"));
    std::string shown = "unchanged";
    run([&](Window& w) {
        // Old text is put in first so that an empty field afterwards proves that the build cleared
        // it, not that it was never written.
        dialog::setText(w, kResult, "old text");
        fill(w, "taio.txt", "list.txt");
        headless::click(w, 1006);
        shown = dialog::text(w, kResult);
    });
    EXPECT_EQ(shown, "");
    ArchiveSet patch;
    ASSERT_EQ(patch.openArchive(file("update.gpf").c_str()), OpenResult::opened);
    // With no pairs the build still writes a patch that opens as a valid archive of zero entries.
    EXPECT_EQ(patch.entryCount(), 0);
}

TEST_F(CorrespondenceDialog, WithoutADisplayItSaysSoInOneLine) {
    headless::setWindowsUnavailable("DISPLAY is not set");
    // The script does not run because no window opens; the status is 1 instead of 0, and the
    // console line ends with the reason given above.
    EXPECT_EQ(run([](Window&) {}), 1);
    EXPECT_EQ(out_, "The correspondence-file dialog (-9 without -l and -T) needs a display: DISPLAY is not set.\n");
}

}  // namespace varnol
