// The progress bar of long work: what the headless backend records, the bar
// while Easy mode builds its tree (no Cancel: a tree cannot stop half-built)
// and while it extracts a folder (Cancel stops between two files).
#include "app/console.h"
#include "app/easy_mode_console.h"
#include "dialog_fixture.h"
#include "easymode/easy_mode.h"

namespace varnol {

using namespace dialogtest;
using dialog::Window;
namespace headless = dialog::headless;

namespace {

// The tree's progress lines: every tenth of the entries once, to 100%.
std::string treeBuiltLines() {
    // Gives ten lines, from 10% to 100%. The test archive has only five entries, so one entry can
    // account for more than one line.
    std::string lines;
    for (int percent = 10; percent <= 100; percent += 10) lines += "tree item " + std::to_string(percent) + "% set...\n";
    return lines;
}


// Control ids in Easy mode's window: the tree in which the script selects, and the button that
// starts the extraction.
constexpr int kTree = 1044;
constexpr int kExtractButton = 1039;

TEST(HeadlessProgress, RecordsTheStepsAndPressesCancelWhenAsked) {
    headless::reset();
    // Set once for both bars. The first passes its third step untouched because its cancel text is
    // empty; the second reports the press from step 3 on.
    headless::cancelProgressAt(3);
    dialog::progressBegin(nullptr, "plain", "");
    for (uint64_t i = 1; i <= 4; ++i) EXPECT_FALSE(dialog::progressStep(nullptr, i, 4));  // no Cancel to press
    dialog::progressEnd(nullptr);
    dialog::progressBegin(nullptr, "stoppable", "Stop");
    EXPECT_FALSE(dialog::progressStep(nullptr, 1, 9));
    EXPECT_FALSE(dialog::progressStep(nullptr, 2, 9));
    EXPECT_TRUE(dialog::progressStep(nullptr, 3, 9));
    EXPECT_TRUE(dialog::progressStep(nullptr, 4, 9));  // stays pressed

    const std::vector<headless::ShownProgress>& shown = headless::shownProgress();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "plain");
    EXPECT_FALSE(shown[0].cancellable);
    EXPECT_FALSE(shown[0].cancelled);
    EXPECT_EQ(shown[0].steps, 4u);
    EXPECT_EQ(shown[0].lastDone, 4u);
    EXPECT_TRUE(shown[0].ended);
    EXPECT_TRUE(shown[1].cancellable);
    EXPECT_EQ(shown[1].cancelText, "Stop");
    EXPECT_TRUE(shown[1].cancelled);
    // Steps are still counted after the press: the third and the fourth were both answered with
    // true, and the total is 4.
    EXPECT_EQ(shown[1].steps, 4u);
    EXPECT_EQ(shown[1].lastTotal, 9u);
    // No progressEnd was called for the second bar, so its record stays open.
    EXPECT_FALSE(shown[1].ended);
    headless::reset();
    EXPECT_TRUE(headless::shownProgress().empty());
}

// Provides an archive of five files, four of them below data\box and one beside it, so that the
// tree's count (5) and the extraction's count (4) can be told apart.
class EasyProgress : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        set_.openArchive(archive("p.grf", {{"data\\box\\1.txt", "one"},
                                           {"data\\box\\2.txt", "two"},
                                           {"data\\box\\inner\\3.txt", "three"},
                                           {"data\\box\\4.txt", "four"},
                                           {"data\\top.txt", "top"}})
                             .c_str());
        // The chooser is answered with this folder, so it has to exist before a run starts.
        std::filesystem::create_directory(file("out"));
    }

    // Extracts the folder box into out; returns the console lines.
    std::string extractBox() {
        // The chooser's answer and the script are both set up before runEasyMode, because the test
        // gets no control back until that call returns.
        headless::answerChooser(file("out"));
        headless::queueScript([](Window& w) {
            const dialog::TreeItem box = itemAt(w, kTree, {"data", "box"});
            ASSERT_NE(box, dialog::kNoTreeItem);
            headless::selectTreeItem(w, kTree, box);
            headless::click(w, kExtractButton);
        });
        testing::internal::CaptureStdout();
        // One run leaves two progress records in order: the tree's at index 0 and the extraction's
        // at index 1. The tests below rely on these positions.
        easymode::runEasyMode(set_, {}, easyModeConsole());
        return testing::internal::GetCapturedStdout();
    }

    ArchiveSet set_;
};

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes one character after the last hit, so overlapping matches count too: "aa"
    // is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST_F(EasyProgress, BuildingTheTreeShowsABarWithoutCancelOverEveryEntry) {
    extractBox();
    const std::vector<headless::ShownProgress>& shown = headless::shownProgress();
    // Guards the index below. Only the first bar matters here, so the number of later ones is left
    // open.
    ASSERT_GE(shown.size(), 1u);
    EXPECT_FALSE(shown[0].cancellable);
    EXPECT_TRUE(shown[0].owned);
    // The tree reports before it places an entry, so the five calls carry 0, 1, 2, 3 and 4 of 5.
    // That is why the last value is one short of the total.
    EXPECT_EQ(shown[0].steps, 5u);
    EXPECT_EQ(shown[0].lastDone, 4u);  // before the fifth entry is placed
    EXPECT_EQ(shown[0].lastTotal, 5u);
    EXPECT_TRUE(shown[0].ended);
}

TEST_F(EasyProgress, ExtractingAFolderCountsItsFilesAndEnds) {
    const std::string out = extractBox();
    const std::vector<headless::ShownProgress>& shown = headless::shownProgress();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].cancellable);
    // top.txt lies outside box and is not counted. Unlike the tree, the extraction's last report
    // reaches the full total.
    EXPECT_EQ(shown[1].steps, 4u);  // the four files below box, inner's included
    EXPECT_EQ(shown[1].lastDone, 4u);
    EXPECT_EQ(shown[1].lastTotal, 4u);
    EXPECT_TRUE(shown[1].ended);
    EXPECT_EQ(countOf(out, "Now Extract "), 4u) << out;
    EXPECT_EQ(readText(file("out/box/inner/3.txt")), "three");
}

// The progress windows speak the language of the other windows.
TEST_F(EasyProgress, TitlesAndCancelAreInTheWindowsLanguage) {
    extractBox();
    {
        const std::vector<headless::ShownProgress>& shown = headless::shownProgress();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].title, "ツリーを作成中...");
        EXPECT_EQ(shown[0].cancelText, "");
        EXPECT_EQ(shown[1].title, "解凍中...");
        EXPECT_EQ(shown[1].cancelText, "キャンセル");
    }
    // Drops the first run's records, so that the English bars are again at index 0 and 1 and the
    // size check still expects 2.
    headless::reset();
    // The second run should find the same empty folder as the first. remove_all deletes the folder
    // itself too, so it has to be created again.
    std::filesystem::remove_all(file("out"));
    std::filesystem::create_directory(file("out"));
    useBuiltCatalogue(catalogue::Language::english);
    extractBox();
    // Switched back before the checks, because a failing ASSERT would leave the test early and
    // hand English to the tests that follow.
    useBuiltCatalogue(catalogue::Language::japanese);
    const std::vector<headless::ShownProgress>& shown = headless::shownProgress();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Building the tree...");
    EXPECT_EQ(shown[1].title, "Extracting...");
    EXPECT_EQ(shown[1].cancelText, "Cancel");
}

TEST_F(EasyProgress, CancelStopsTheExtractionBetweenTwoFiles) {
    // The tree's bar also reaches a second step but has no Cancel, so the press takes effect only
    // in the extraction.
    headless::cancelProgressAt(2);
    const std::string out = extractBox();
    const std::vector<headless::ShownProgress>& shown = headless::shownProgress();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].cancelled);
    EXPECT_EQ(shown[1].steps, 2u);
    // A cancelled bar is closed like a finished one.
    EXPECT_TRUE(shown[1].ended);
    // Table order: 1.txt, 2.txt, 4.txt, then inner: the first two are written, nothing after.
    EXPECT_EQ(out, "Now initializing...\n" + treeBuiltLines() + "Now Extract data\\box\\1.txt\n"
                   "Now Extract data\\box\\2.txt\n");
    // The press is answered at the second step, when 2.txt is already written, so that file is
    // kept. The folder inner is absent as well: it is not created ahead of its files.
    EXPECT_TRUE(std::filesystem::exists(file("out/box/2.txt")));
    EXPECT_FALSE(std::filesystem::exists(file("out/box/4.txt")));
    EXPECT_FALSE(std::filesystem::exists(file("out/box/inner")));
}

}  // namespace varnol
