// Easy mode's buttons on the headless backend: extraction on disk, unsafe
// labels, one-entry patches byte for byte, opening through a temporary
// file, every write made to fail in turn, the messages for nothing or a
// directory selected, and how the dialog ends.
#include <sys/stat.h>

#include "app/commands.h"
#include "app/console.h"
#include "app/easy_mode_console.h"
#include "app/options.h"
#include "dialog_fixture.h"
#include "easymode/easy_mode.h"
#include "gui/dialog_shared.h"
#include "platform/file.h"

namespace varnol {

using namespace dialogtest;
using dialog::Window;
namespace headless = dialog::headless;

namespace {

// The tree's progress lines: every tenth of the entries once, to 100%.
std::string treeBuiltLines() {
    // Ten lines are expected although the fixture's archive has six entries: when one entry passes
    // several tenths, each tenth still gets its own line.
    std::string lines;
    for (int percent = 10; percent <= 100; percent += 10) lines += "tree item " + std::to_string(percent) + "% set...\n";
    return lines;
}


// The tree's control id. The buttons appear below as numbers: 1039 extracts, 1046 and 1047 make a
// patch of version 0x102 or 0x200, 1048 goes to the viewer, 1049 opens the file and 8 ends the
// dialog.
constexpr int kTree = 1044;
using catalogue::Language;
// Lines within a message are parted by a lone \r, unlike the \r\n of dialog 101's result field.
const std::string kNotAFile = "ツリーから対象ファイルを選んでください。\r(ディレクトリはダメ)";
const std::string kNothingSelected = "ツリーから対象を選んでください。";

// Runs Easy mode over one archive of six files that stays open for the whole test, so a test can
// run the dialog several times over the same entries. What the headless backend records, such as
// messages and chooser requests, adds up over those runs until headless::reset().
class EasyActions : public DialogTest {
protected:
    // The entry names are EUC-KR bytes, while the tree shows their Japanese names, so scripts find
    // items by label and archive checks use the bytes. The odd extensions (WAV, SPR, abmp, doc)
    // serve the tests of opening a file.
    void SetUp() override {
        DialogTest::SetUp();
        const std::string text = eucKr("텍스트");  // shown as テキスト
        const std::string list = eucKr("목록");    // shown as 一覧
        set_.openArchive(archive("k.grf", {{"data\\readme.txt", "read me\n"},
                                           {"data\\" + text + "\\" + list + ".txt", "1 sword\n"},
                                           {"data\\" + text + "\\deep\\sound.WAV", "RIFF"},
                                           {"data\\picture.SPR", "SP"},
                                           {"data\\plain.abmp", "BM"},
                                           {"data\\notes.doc", "doc"}})
                             .c_str());
        std::filesystem::create_directory(file("out"));
    }

    // Runs Easy mode; the script selects the item at labels (when given) and
    // presses the buttons. Returns runEasyMode's answer; out_ gets the console.
    int run(const std::vector<std::string>& labels, const std::vector<int>& buttons) {
        // Scripts find the item by its labels from the top level down. With no labels nothing is
        // selected, which is how the tests reach the messages for a missing selection.
        headless::queueScript([this, labels, buttons](Window& w) {
            if (!labels.empty()) {
                const dialog::TreeItem item = itemAt(w, kTree, labels);
                // A failed ASSERT returns from this lambda alone: the buttons are not pressed, but
                // the test itself goes on after the run.
                ASSERT_NE(item, dialog::kNoTreeItem);
                headless::selectTreeItem(w, kTree, item);
            }
            // The buttons are pressed one after another in the same window with the same
            // selection. When the script ends without closing the window, it closes as if by its
            // close box.
            for (const int button : buttons) headless::click(w, button);
        });
        testing::internal::CaptureStdout();
        const int result = easymode::runEasyMode(set_, {}, easyModeConsole());
        out_ = testing::internal::GetCapturedStdout();
        return result;
    }

    // Texts of the messages since the last headless::reset(), oldest first. Tests with several
    // runs therefore compare the whole list or look at its last item.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& shown : headless::shownMessages()) texts.push_back(shown.text);
        return texts;
    }

    ArchiveSet set_;
    std::string out_;
};

// Maps each path below directory, with "/" between folders, to the file's contents or to a mark
// for a folder or link. Two snapshots compare with ==, so one check covers missing, extra and
// changed files alike.
std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
        const std::string relative = std::filesystem::relative(item.path(), directory).string();
        // Links are tested first because is_directory follows them and would report a link to a
        // folder as a folder.
        tree[relative] = item.is_symlink() ? "<link>" : item.is_directory() ? "<dir>" : readText(item.path().string());
    }
    return tree;
}

}  // namespace

TEST_F(EasyActions, ExtractingTheRootWritesTheWholeTreeUnderItsLabels) {
    headless::answerChooser(file("out"));
    EXPECT_EQ(run({"data"}, {1039}), easymode::kEnd);
    // Six files and three folders. The chosen item's own folder "data" is made too, the names on
    // disk are the Japanese labels in UTF-8, and the case of an extension is kept.
    EXPECT_EQ(snapshot(file("out")), (std::map<std::string, std::string>{
                                         {"data", "<dir>"},
                                         {"data/notes.doc", "doc"},
                                         {"data/picture.SPR", "SP"},
                                         {"data/plain.abmp", "BM"},
                                         {"data/readme.txt", "read me\n"},
                                         {"data/テキスト", "<dir>"},
                                         {"data/テキスト/deep", "<dir>"},
                                         {"data/テキスト/deep/sound.WAV", "RIFF"},
                                         {"data/テキスト/一覧.txt", "1 sword\n"},
                                     }));
    ASSERT_EQ(headless::chooserRequests().size(), 1u);
    EXPECT_EQ(headless::chooserRequests()[0].kind, headless::ChooserKind::folder);
    EXPECT_EQ(headless::chooserRequests()[0].title, "出力フォルダを選んでください。");
    EXPECT_EQ(std::filesystem::current_path(), path());  // the current directory never moves
}

TEST_F(EasyActions, ExtractingOneFileWritesOnlyThatFileAndOneLine) {
    headless::answerChooser(file("out"));
    run({"data", "テキスト", "一覧.txt"}, {1039});
    // A single file lands directly in the chosen folder, without the folders above it in the tree.
    EXPECT_EQ(snapshot(file("out")), (std::map<std::string, std::string>{{"一覧.txt", "1 sword\n"}}));
    // The console names the entry by its EUC-KR bytes from the archive, although the file on disk
    // bears the Japanese label.
    EXPECT_EQ(out_, "Now initializing...\n" + treeBuiltLines() + "Now Extract data\\" + eucKr("텍스트") + "\\" +
                        eucKr("목록") + ".txt\n");
    EXPECT_EQ(messages(), std::vector<std::string>{"1 個のファイルを解凍しました。\r" + file("out")});
}

TEST_F(EasyActions, AChosenFolderThatDoesNotExistIsRefusedInTheWindow) {
    headless::answerChooser(file("no/such/folder"));
    run({"data"}, {1039});
    EXPECT_EQ(messages(), std::vector<std::string>{"そのフォルダはありません。\r" + file("no/such/folder")});
    // The missing folder is not created on the way, not even its first part.
    EXPECT_FALSE(std::filesystem::exists(file("no")));
    EXPECT_TRUE(snapshot(file("out")).empty());
}

TEST_F(EasyActions, CancelledChoosersDoNothing) {
    // No answer is queued, which counts as cancelling. The folder chooser opens for 1039; the
    // patch buttons refuse the directory "data" with a message each and open no chooser.
    run({"data"}, {1039, 1046, 1047});
    run({"data", "readme.txt"}, {1046});
    // The source is answered and the patch's name is cancelled. source.txt does not exist, yet no
    // message appears, so the source is not read until both names are known.
    headless::answerChooser(file("source.txt"));
    run({"data", "readme.txt"}, {1047});
    EXPECT_TRUE(snapshot(file("out")).empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{kNotAFile, kNotAFile}));
    EXPECT_EQ(headless::chooserRequests().size(), 4u);  // folder; open; open then save
}

TEST_F(EasyActions, UnsafeLabelsAreRefusedAndTheRestIsExtracted) {
    ArchiveSet hostile;
    // Labels are split at backslashes alone, so "a/b.txt" is one label with a slash in it, and
    // ".." and "." occur both as a folder and as file names.
    hostile.openArchive(archive("bad.grf", {{"data\\..\\up.txt", "up"},
                                            {"data\\ok\\..", "dotdot"},
                                            {"data\\ok\\.", "dot"},
                                            {"data\\ok\\a/b.txt", "slash"},
                                            {"data\\ok\\good.txt", "good"}})
                            .c_str());
    // The chosen folder lies one level below the folder that the snapshot covers, so a file that
    // climbed out of it through ".." would show up there.
    std::filesystem::create_directories(file("out/inner"));
    headless::answerChooser(file("out/inner"));
    headless::queueScript([](Window& w) {
        headless::selectTreeItem(w, kTree, itemAt(w, kTree, {"data"}));
        headless::click(w, 1039);
    });
    testing::internal::CaptureStdout();
    easymode::runEasyMode(hostile, {}, easyModeConsole());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(snapshot(file("out")), (std::map<std::string, std::string>{{"inner", "<dir>"},
                                                                           {"inner/data", "<dir>"},
                                                                           {"inner/data/ok", "<dir>"},
                                                                           {"inner/data/ok/good.txt", "good"}}));
    // A refused folder is reported by its own path: the first message names data\.., not the
    // up.txt inside it.
    for (const char* name : {"data\\..", "data\\ok\\..", "data\\ok\\.", "data\\ok\\a/b.txt"}) {
        EXPECT_NE(out.find(std::string(name) + " is not extracted: "), std::string::npos) << name << "\n" << out;
    }
}

TEST_F(EasyActions, ExtractionNeverWritesThroughSymbolicLinks) {
    std::filesystem::create_directory(file("elsewhere"));
    writeFileBytes(file("elsewhere/victim.txt"), bytesOf("keep"));
    std::filesystem::create_directory_symlink(file("elsewhere"), file("out/data"));
    headless::answerChooser(file("out"));
    run({"data"}, {1039});  // the folder "data" is a link: refused
    EXPECT_NE(out_.find("can not create folder"), std::string::npos) << out_;
    EXPECT_EQ(snapshot(file("elsewhere")), (std::map<std::string, std::string>{{"victim.txt", "keep"}}));

    std::filesystem::create_symlink(file("elsewhere/victim.txt"), file("out/readme.txt"));
    headless::answerChooser(file("out"));
    // A single file goes straight to out/readme.txt, so the link out/data, which is still there,
    // does not get in its way.
    run({"data", "readme.txt"}, {1039});  // the file's link is replaced, its target kept
    EXPECT_EQ(readText(file("elsewhere/victim.txt")), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(file("out/readme.txt")));
    EXPECT_EQ(readText(file("out/readme.txt")), "read me\n");
}

TEST_F(EasyActions, PatchButtonsWriteOneEntryArchivesByteForByte) {
    writeFileBytes(file("source.bin"), bytesOf("new contents of the list"));
    const std::string entry = "data\\" + eucKr("텍스트") + "\\" + eucKr("목록") + ".txt";
    for (const auto& [button, version] : {std::pair{1046, 0x102}, std::pair{1047, 0x200}}) {
        const std::string patch = file("patch" + std::to_string(button) + ".gpf");
        // Two choosers open for each patch, first the source and then the patch's name, so the
        // answers must be queued in that order.
        headless::answerChooser(file("source.bin"));
        headless::answerChooser(patch);
        run({"data", "テキスト", "一覧.txt"}, {button});

        // The expected patch is built with the archive writer itself from the same entry name,
        // contents and version. Comparing whole files then covers the headers and the table as
        // well as the data.
        ArchiveSet expected;
        ASSERT_TRUE(expected.createArchive(file("expected.gpf").c_str(), static_cast<uint16_t>(version)));
        const Bytes contents = bytesOf("new contents of the list");
        expected.addFile(entry.c_str(), contents.data(), static_cast<uint32_t>(contents.size()));
        // The archive has to be finished before its bytes are compared; until then the file is not
        // complete.
        ASSERT_TRUE(expected.finishArchive());
        EXPECT_EQ(readFileBytes(patch), readFileBytes(file("expected.gpf"))) << button;

        ArchiveSet reread;
        reread.openArchive(patch.c_str());
        ASSERT_EQ(reread.entryCount(), 1) << button;
        EXPECT_EQ(reread.archiveVersion(0), version);
        // The patch keeps the entry's EUC-KR name from the open archive, not the label in the tree
        // or the name of source.bin.
        EXPECT_STREQ(reread.entryAt(0).name, entry.c_str());
    }
    const auto& requests = headless::chooserRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].title, "パッチにするファイル");
    EXPECT_EQ(requests[0].kind, headless::ChooserKind::openFile);
    EXPECT_EQ(requests[1].title, "セーブファイル名の設定");
    EXPECT_EQ(requests[1].kind, headless::ChooserKind::saveFile);
    // A patch that succeeds shows no message, unlike an extraction, which tells how many files it
    // wrote.
    EXPECT_TRUE(messages().empty());
}

TEST_F(EasyActions, EachChooserStartsWhereTheLastOneLeftOff) {
    std::filesystem::create_directory(file("a"));
    std::filesystem::create_directory(file("b"));
    writeFileBytes(file("a/source.bin"), bytesOf("x"));
    // The three folders a, b and out differ so that each expected start can come from one earlier
    // answer only. The extraction is a second run of Easy mode, so the folder is remembered after
    // the dialog has ended.
    headless::answerChooser(file("a/source.bin"));
    headless::answerChooser(file("b/patch.gpf"));
    run({"data", "テキスト", "一覧.txt"}, {1046});
    headless::answerChooser(file("out"));
    run({"data", "テキスト", "一覧.txt"}, {1039});
    const auto& requests = headless::chooserRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].start, file("a"));  // the patch's name: where the source was chosen
    EXPECT_EQ(requests[2].start, file("b"));  // the next extraction: where the patch went
    EXPECT_EQ(std::filesystem::current_path(), path());  // the current directory never moves
}

TEST_F(EasyActions, PatchFailuresShowAMessageAndLeaveNoPatch) {
    // A source that cannot be read.
    headless::answerChooser(file("missing.bin"));
    // This answer is used up although the source is missing, because both names are asked for
    // before the source is read. Otherwise the next run would take p1.gpf as its source.
    headless::answerChooser(file("p1.gpf"));
    run({"data", "readme.txt"}, {1047});
    EXPECT_FALSE(std::filesystem::exists(file("p1.gpf")));
    // A patch that cannot be created.
    writeFileBytes(file("source.bin"), bytesOf("x"));
    headless::answerChooser(file("source.bin"));
    headless::answerChooser(file("no/such/folder/p2.gpf"));
    run({"data", "readme.txt"}, {1046});
    // A patch in the place of a device: refused, and the device itself is
    // left alone.
    const bool full = std::filesystem::is_character_file("/dev/full");
    if (full) {
        headless::answerChooser(file("source.bin"));
        headless::answerChooser("/dev/full");
        run({"data", "readme.txt"}, {1047});
        // The device must not have been replaced by a regular file of the same name.
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
    const std::vector<std::string> shown = messages();
    ASSERT_EQ(shown.size(), full ? 3u : 2u);
    EXPECT_EQ(shown[0], "ファイルを読めませんでした。\r" + file("missing.bin"));
    EXPECT_EQ(shown[1], "パッチファイルを作れませんでした。\r" + file("no/such/folder/p2.gpf"));
    if (full) {
        EXPECT_EQ(shown[2], "パッチファイルを作れませんでした。\r/dev/full");
    }
    for (const auto& message : headless::shownMessages()) EXPECT_EQ(message.icon, dialog::MessageIcon::error);
}

namespace {

// The outcome of one run with the nth write made to fail.
struct FaultRun {
    bool failed;             // the nth write was reached, and failed
    uint64_t writes;         // the write operations of the run
};

// Runs action with the nth write-type operation failing (0: none).
template <typename Action>
FaultRun withWriteFailure(uint64_t n, Action action) {
    // Arming starts a new count of write operations, so with n = 0 the result tells how many
    // writes the action makes. Tests use that total as the upper bound for n and then fail each
    // write in turn.
    platform::injectWriteFailure(n);
    action();
    // Read before the failure is switched off below, since that call arms the injection anew.
    const FaultRun run{platform::injectedWriteFailureHappened(), platform::writeOperationCount()};
    platform::injectWriteFailure(0);
    return run;
}

}  // namespace

// Every write of an extraction fails in turn: that file is reported and
// removed, every other file is still extracted, and nothing else is left.
TEST_F(EasyActions, EveryFailedWriteOfAnExtractionIsReportedAndItsFileRemoved) {
    // Starts from an empty folder each time, so the snapshot shows this run alone, and queues a
    // new answer because each run uses one up. The backend is not reset, so messages pile up and
    // the checks below look at the last one.
    const auto extract = [this]() {
        std::filesystem::remove_all(file("out"));
        std::filesystem::create_directory(file("out"));
        headless::answerChooser(file("out"));
        run({"data"}, {1039});
    };
    const FaultRun clean = withWriteFailure(0, extract);
    const std::map<std::string, std::string> expected = snapshot(file("out"));
    // Six files and three folders, as in the test of extracting the root.
    ASSERT_EQ(expected.size(), 9u);
    ASSERT_GE(clean.writes, 6u);  // at least one per file

    for (uint64_t n = 1; n <= clean.writes; ++n) {
        const FaultRun faulty = withWriteFailure(n, extract);
        ASSERT_TRUE(faulty.failed) << n;
        const std::string prefix = "can not write ";
        const std::string suffix = ": Input/output error\n";
        // The failed file's path is cut out of the console line "can not write <path>:
        // Input/output error". Which file the nth write belongs to need not be known beforehand.
        const size_t at = out_.find(prefix);
        ASSERT_NE(at, std::string::npos) << n << "\n" << out_;
        const size_t end = out_.find(suffix, at);
        ASSERT_NE(end, std::string::npos) << n << "\n" << out_;
        EXPECT_EQ(out_.find(prefix, end), std::string::npos) << n << ": one failure, one message\n" << out_;
        const std::string failedPath = out_.substr(at + prefix.size(), end - at - prefix.size());
        std::map<std::string, std::string> left = expected;
        // An erase count of 1 proves that the reported path is one of the expected files. What
        // remains in left is then exactly what the disk must hold.
        EXPECT_EQ(left.erase(std::filesystem::relative(failedPath, file("out")).string()), 1u) << failedPath;
        EXPECT_EQ(snapshot(file("out")), left) << n;
        // The window tells how many went where, and the failure and why.
        ASSERT_FALSE(messages().empty());
        // Five files written and one failed add up to the archive's six, and the window repeats
        // the path and cause from the console.
        EXPECT_EQ(messages().back(), "5 個のファイルを解凍しました。\r" + file("out") +
                                         "\r1 個は解凍できませんでした。最初のもの:\r" + failedPath +
                                         ": Input/output error")
            << n;
        EXPECT_EQ(headless::shownMessages().back().icon, dialog::MessageIcon::warning);
    }
    // One past the last write is never reached, so nothing fails. This confirms that the loop
    // covered every write, and the full extraction afterwards shows that no earlier failure
    // lingers.
    EXPECT_FALSE(withWriteFailure(clean.writes + 1, extract).failed);
    EXPECT_EQ(snapshot(file("out")), expected);
    EXPECT_EQ(messages().back(), "6 個のファイルを解凍しました。\r" + file("out"));
    EXPECT_EQ(headless::shownMessages().back().icon, dialog::MessageIcon::information);
}

// Every write of a one-entry patch fails in turn: the message, no half-made
// patch (nor anything else) is left behind, and an older file of the name
// stays as it was.
TEST_F(EasyActions, EveryFailedWriteOfAPatchShowsAMessageAndLeavesNoPatch) {
    // The source has 3000 + 24 bytes.
    writeFileBytes(file("source.bin"), bytesOf(std::string(3000, 'x') + "new contents of the list"));
    for (const auto& [button, version] : {std::pair{1046, 0x102}, std::pair{1047, 0x200}}) {
        const std::string patch = file("patch.gpf");
        const auto makePatch = [&]() {
            // Clears the messages and unused answers of the round before, so each round can expect
            // exactly one message.
            headless::reset();
            headless::answerChooser(file("source.bin"));
            headless::answerChooser(patch);
            run({"data", "テキスト", "一覧.txt"}, {button});
        };
        const FaultRun clean = withWriteFailure(0, makePatch);
        ASSERT_TRUE(messages().empty()) << button;
        const Bytes expected = readFileBytes(patch);
        // The clean patch is replaced by other contents, so a failing run that touched the old
        // file would change the snapshot.
        writeFileBytes(patch, bytesOf("an older patch"));
        // Covers the test's whole folder, not the patch alone, so a temporary file left beside it
        // would be found as well.
        const std::map<std::string, std::string> before = snapshot(path());
        ASSERT_GE(clean.writes, 2u) << button;  // at least the data and the close

        for (uint64_t n = 1; n <= clean.writes; ++n) {
            const FaultRun faulty = withWriteFailure(n, makePatch);
            ASSERT_TRUE(faulty.failed) << button << ", write " << n;
            EXPECT_EQ(messages(), std::vector<std::string>{"パッチファイルを書けませんでした。\r" + patch})
                << button << ", write " << n;
            EXPECT_EQ(snapshot(path()), before) << button << ", write " << n;
        }
        EXPECT_FALSE(withWriteFailure(clean.writes + 1, makePatch).failed);
        // Once no write fails, the older patch is replaced by the complete new one, byte for byte
        // the same as the clean run's.
        EXPECT_EQ(readFileBytes(patch), expected) << button;
        // Lets the other button's clean run begin without an older patch in place.
        std::filesystem::remove(patch);
    }
}

// The temporary file of "見る、聞く" whose write fails: the message, nothing
// opened, and no temporary file left.
TEST_F(EasyActions, AFailedWriteOfTheTemporaryFileIsShownAndLeavesNothing) {
    const auto open = [this]() {
        headless::reset();
        run({"data", "readme.txt"}, {1049});
    };
    // The clean run counts the writes and shows that the file is handed to the desktop by its full
    // path in the current directory.
    const FaultRun clean = withWriteFailure(0, open);
    ASSERT_EQ(headless::openedFiles(), std::vector<std::string>{file("varnol_temp.txt")});
    ASSERT_GE(clean.writes, 2u);
    for (uint64_t n = 1; n <= clean.writes; ++n) {
        // Stays in place if the script does not get as far as looking, so that this cannot pass
        // for "gone".
        std::string seen = "<not looked at>";
        headless::reset();
        headless::queueScript([&](Window& w) {
            headless::selectTreeItem(w, kTree, itemAt(w, kTree, {"data", "readme.txt"}));
            // The failure is armed around the click alone, inside the script, and the file is
            // looked for while the window is still open. Easy mode deletes its temporary files
            // when it ends, so a check after the run could not tell whether the failed write had
            // cleaned up.
            platform::injectWriteFailure(n);
            headless::click(w, 1049);
            platform::injectWriteFailure(0);
            seen = std::filesystem::exists(file("varnol_temp.txt")) ? "left" : "gone";
        });
        testing::internal::CaptureStdout();
        easymode::runEasyMode(set_, {}, easyModeConsole());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(seen, "gone") << n;
        EXPECT_EQ(messages(), std::vector<std::string>{"一時ファイルを作れませんでした。\r" + file("varnol_temp.txt") +
                                                       "\rInput/output error"})
            << n;
        EXPECT_TRUE(headless::openedFiles().empty()) << n;
    }
}

TEST_F(EasyActions, OpenWritesTheTemporaryFileAndDeletesAllSevenAtTheEnd) {
    struct Case {
        std::vector<std::string> labels;
        std::string temporary;  // empty: nothing is opened
        std::string contents;
    };
    const Case cases[] = {
        {{"data", "readme.txt"}, "varnol_temp.txt", "read me\n"},
        {{"data", "picture.SPR"}, "varnol_temp.spr", "SP"},  // the case of the name does not matter
        {{"data", "plain.abmp"}, "varnol_temp.bmp", "BM"},   // only the last three bytes count
        {{"data", "テキスト", "deep", "sound.WAV"}, "varnol_temp.wav", "RIFF"},
        {{"data", "notes.doc"}, "", ""},
    };
    for (const Case& c : cases) {
        headless::reset();
        // This file was not made by opening anything in this run, yet it has one of the temporary
        // names, so it must be gone at the end too.
        writeFileBytes(file("varnol_temp.jpg"), bytesOf("made by someone else"));
        std::string seen;
        headless::queueScript([&](Window& w) {
            headless::selectTreeItem(w, kTree, itemAt(w, kTree, c.labels));
            headless::click(w, 1049);
            // The contents are read while the dialog is open, because the file no longer exists
            // after runEasyMode returns.
            if (!c.temporary.empty()) seen = readText(file(c.temporary));
        });
        testing::internal::CaptureStdout();
        easymode::runEasyMode(set_, {}, easyModeConsole());
        testing::internal::GetCapturedStdout();
        const std::vector<std::string> expected =
            c.temporary.empty() ? std::vector<std::string>{} : std::vector<std::string>{file(c.temporary)};
        EXPECT_EQ(headless::openedFiles(), expected) << c.labels.back();
        EXPECT_EQ(seen, c.contents) << c.labels.back();
        // Only a kind that is not handed to the desktop says so (see below).
        EXPECT_EQ(messages().size(), c.temporary.empty() ? 1u : 0u) << c.labels.back();
        // Every temporary name is checked, not just the one that was opened.
        for (const char* extension : easymode::kViewableExtensions) {
            EXPECT_FALSE(std::filesystem::exists(file(easymode::temporaryName(extension)))) << extension;
        }
    }
}

TEST_F(EasyActions, OpenFailuresAndDirectoriesShowMessages) {
    // The opener is made to fail before it starts; the message names the program and passes on the
    // cause.
    headless::failDesktopOpen({platform::DesktopOpenFailure::notStarted, {"xdg-open", "No such file or directory"}});
    run({"data", "readme.txt"}, {1049});
    // A folder where the temporary file should go.
    std::filesystem::create_directory(file("varnol_temp.txt"));
    writeFileBytes(file("varnol_temp.txt/keep"), bytesOf("k"));
    run({"data", "readme.txt"}, {1049});
    run({"data", "テキスト"}, {1049});
    const std::vector<std::string> shown = messages();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "開けませんでした。\rxdg-open を起動できません（No such file or directory）。");
    // Checks the beginning of the text alone, up to the path; the cause after it is left open.
    EXPECT_EQ(shown[1].rfind("一時ファイルを作れませんでした。\r" + file("varnol_temp.txt") + "\r", 0), 0u)
        << shown[1];
    EXPECT_EQ(shown[2], kNotAFile);
    EXPECT_EQ(readText(file("varnol_temp.txt/keep")), "k");
}

// The desktop's opener found on PATH, exiting with a status: a failure is
// shown in the language of the windows, with nothing on the console (the
// opener's own words included).
TEST_F(EasyActions, TheOpenersExitStatusIsShownInTheWindowsLanguage) {
    std::filesystem::create_directory(file("bin"));
    // Copied into a string at once, since the pointer from getenv may no longer be valid after
    // setenv.
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The test's folder goes in front, so its own xdg-open is found before an installed one, while
    // the rest of PATH stays usable.
    setenv("PATH", (file("bin") + ":" + savedPath).c_str(), 1);
    const struct {
        const char* script;  // the opener's body
        Language language;
        std::string shown;   // empty: no message
    } cases[] = {
        {"exit 0", Language::japanese, ""},
        {"echo opened; exit 0", Language::english, ""},
        {"echo 'no method' >&2; exit 3", Language::japanese, "開けませんでした。\rこの種類のファイルを開くアプリケーションがありません。"},
        {"echo 'no method' >&2; exit 3", Language::english, "Could not open it.\rNo application was found for this kind of file."},
        {"exit 4", Language::english, "Could not open it.\rThe application could not open the file."},
        {"exit 1", Language::japanese, "開けませんでした。\rxdg-open が失敗しました（終了コード 1）。"},
        {"exit 1", Language::english, "Could not open it.\rxdg-open failed (exit status 1)."},
        {"kill -9 $$", Language::english, "Could not open it.\rxdg-open was ended by signal 9."},
    };
    run({"data", "readme.txt"}, {});
    // The baseline comes from a run that selects the same file but presses no button, so any extra
    // line in the rounds below comes from opening it.
    const std::string quiet = out_;  // Easy mode's own lines, nothing opened
    for (const auto& c : cases) {
        writeFileBytes(file("bin/xdg-open"), bytesOf(std::string("#!/bin/sh\n") + c.script + "\n"));
        // The script is started as a program, so it needs the execute permission.
        chmod(file("bin/xdg-open").c_str(), 0755);
        useBuiltCatalogue(c.language);
        headless::reset();
        // The real opener is started from PATH here, yet openedFiles still records the path it was
        // given.
        headless::useSystemDesktopOpener(true);
        // Capturing redirects the descriptor itself, so it also catches what the child process
        // writes to its standard error.
        testing::internal::CaptureStderr();
        run({"data", "readme.txt"}, {1049});
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(headless::openedFiles(), std::vector<std::string>{file("varnol_temp.txt")}) << c.script;
        EXPECT_EQ(messages(), c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown})
            << c.script;
        EXPECT_EQ(out_, quiet) << c.script;
        EXPECT_EQ(errors, "") << c.script;
    }
    // The environment belongs to the whole process and would otherwise reach the tests that run
    // after this one.
    setenv("PATH", savedPath.c_str(), 1);
    useBuiltCatalogue();
}

TEST_F(EasyActions, OpeningAKindTheDesktopIsNotGivenSaysSo) {
    run({"data", "notes.doc"}, {1049});
    EXPECT_EQ(messages(), std::vector<std::string>{"この種類のファイルは開けません。\r右のプレビューで見られます。\rnotes.doc"});
    EXPECT_TRUE(headless::openedFiles().empty());
    // An information icon, not an error: nothing has failed, and the text points to the preview
    // instead.
    EXPECT_EQ(headless::shownMessages()[0].icon, dialog::MessageIcon::information);
}

TEST_F(EasyActions, EveryButtonSaysSoWhenNothingIsSelected) {
    // All four buttons are pressed in one window. Each stops at the missing selection, before a
    // chooser or the desktop's opener is reached.
    run({}, {1039, 1046, 1047, 1049});
    EXPECT_EQ(messages(), std::vector<std::string>(4, kNothingSelected));
    EXPECT_TRUE(headless::chooserRequests().empty());
    EXPECT_TRUE(headless::openedFiles().empty());
}

TEST_F(EasyActions, ASelectionFromAnEarlierRunMatchesNothing) {
    // Leaving for the viewer ends this window with readme.txt selected. The next run uses the same
    // open archive, so a selection kept there would make 1049 open the file without a message.
    run({"data", "readme.txt"}, {1048});  // select, then go on to the viewer
    run({}, {1049});                      // Easy mode again: no selection yet
    EXPECT_EQ(messages(), std::vector<std::string>{kNothingSelected});
}

// The command line of a dialog run over the archives already open (it names none).
CommandLine dialogCommandLine(std::vector<std::string> letters) {
    // The program name goes in before any pointer is taken, because inserting moves the strings.
    // letters is a copy for the same reason: argv points into it and needs writable text.
    letters.insert(letters.begin(), "varnol");
    std::vector<char*> argv;
    for (std::string& letter : letters) argv.push_back(letter.data());
    argv.push_back(nullptr);
    CommandLine line;
    // argc leaves out the closing null pointer: {"-E"} gives 2, for "varnol" and "-E".
    EXPECT_TRUE(parseCommandLine(static_cast<int>(letters.size()), argv.data(), LongOptions(), line));
    return line;
}

TEST_F(EasyActions, EndingTheDialog) {
    EXPECT_EQ(run({}, {8}), easymode::kEnd);
    EXPECT_EQ(run({}, {1048}), easymode::kToViewer);
    EXPECT_EQ(run({}, {}), easymode::kEnd);  // the window's close box
    headless::setWindowsUnavailable("DISPLAY is not set");
    EXPECT_EQ(run({}, {}), easymode::kNotShown);
    // This is the whole output, so without a display Easy mode does not even print "Now
    // initializing..." or the tree's progress.
    EXPECT_EQ(out_, "Easy mode (-E) needs a display: DISPLAY is not set.\n");
}

TEST_F(EasyActions, TheDispatcherHandsOverToTheViewerAndEnds) {
    CommandLine line = dialogCommandLine({"-E"});
    // One script for one window: it serves Easy mode, and the viewer that follows finds none left.
    headless::queueScript([](Window& w) { headless::click(w, 1048); });
    testing::internal::CaptureStdout();
    const int status = dispatchCommand(line, set_);
    const std::string out = testing::internal::GetCapturedStdout();
    // The viewer runs (headless: its window closes after its init) and
    // closing it ends the run.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.find("character viewer"), std::string::npos) << out;
    // The dispatcher changes the request in line as it moves on, so afterwards it names the dialog
    // shown last.
    EXPECT_EQ(std::get<DialogRequest>(line.request).mode, DialogMode::viewer);

    // With both options given, the first one decides the command. No script is queued here, so
    // Easy mode closes by itself, and -C must not bring up the viewer afterwards.
    CommandLine closing = dialogCommandLine({"-E", "-C"});  // Easy mode first, and closing it ends the run
    EXPECT_EQ(closing.command, Command::easyMode);
    testing::internal::CaptureStdout();
    EXPECT_EQ(dispatchCommand(closing, set_), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("viewer"), std::string::npos);
}

TEST_F(EasyActions, TheViewerHandsOverToEasyModeAndBackUntilItIsClosed) {
    CommandLine line = dialogCommandLine({"-C"});
    std::vector<int> shown;
    // Each window takes the next queued script, so the three scripts follow the hand-overs:
    // viewer, Easy mode, viewer. Each notes its dialog's template id before it clicks, as the
    // click ends the window.
    headless::queueScript([&shown](Window& w) {
        shown.push_back(headless::shownTemplate(w).id);
        headless::click(w, 1040);  // イージーモードへ
    });
    headless::queueScript([&shown](Window& w) {
        shown.push_back(headless::shownTemplate(w).id);
        headless::click(w, 1048);  // キャラクタビューワへ
    });
    headless::queueScript([&shown](Window& w) {
        shown.push_back(headless::shownTemplate(w).id);
        headless::click(w, 8);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(dispatchCommand(line, set_), 0);
    testing::internal::GetCapturedStdout();
    // 102 is the viewer and 103 is Easy mode. A fourth id would mean that closing the viewer had
    // not ended the run.
    EXPECT_EQ(shown, (std::vector<int>{102, 103, 102}));
}

}  // namespace varnol
