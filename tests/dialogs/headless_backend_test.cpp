// The templates' shape, the pieces every backend shares, and what only the
// headless backend does: queued answers for choosers, a switch for "no
// windows here", and handles checked before use. The behaviour that every
// backend must share runs against each of them (tests/dialog_contract/).
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "gui/dialog.h"
#include "gui/headless/dialog_headless.h"
#include "gui/dialog_shared.h"
#include "gui/dialog_template.h"
#include "support/dialog_lookup.h"

namespace varnol {

using namespace dialog;

namespace {

class HeadlessDialog : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }
};

}  // namespace

TEST(DialogTemplates, EveryTemplateHasUniqueIdsInsideItsArea) {
    for (const int id : {101, 102, 103}) {
        const DialogTemplate* dialog = findDialogTemplate(id);
        ASSERT_NE(dialog, nullptr) << id;
        std::set<int> ids;
        for (const ControlTemplate& control : dialog->controls) {
            if (control.id >= 0) {
                EXPECT_TRUE(ids.insert(control.id).second) << id << ": id " << control.id;
            }
            EXPECT_LE(control.x + control.width, dialog->width) << id << ": control " << control.id;
            EXPECT_LE(control.y + control.height, dialog->height) << id << ": control " << control.id;
        }
    }
    EXPECT_EQ(findDialogTemplate(104), nullptr);
    EXPECT_EQ(findControl(*findDialogTemplate(103), 1044)->kind, ControlKind::treeView);
    EXPECT_EQ(findControl(*findDialogTemplate(103), -1), nullptr);
}

TEST(DialogTemplates, RadioGroupsFollowTemplateOrder) {
    const DialogTemplate& viewer = *findDialogTemplate(102);
    EXPECT_EQ(radioGroupOf(viewer, 1022), (std::vector<int>{1021, 1022, 1023}));
    EXPECT_EQ(radioGroupOf(viewer, 1025), (std::vector<int>{1024, 1025}));
    EXPECT_EQ(radioGroupOf(*findDialogTemplate(101), 1001), (std::vector<int>{1001, 1002}));
    EXPECT_TRUE(radioGroupOf(viewer, 1011).empty());
}

// A static text may grow to the right up to the next control on its rows or
// the dialog's margin, never into a control it already reaches.
TEST(DialogTemplates, StaticTextsGrowOnlyIntoFreeRoom) {
    const auto staticText = [](const DialogTemplate& dialog, const char* text) -> const ControlTemplate& {
        for (const ControlTemplate& control : dialog.controls) {
            if (control.kind == ControlKind::staticText && std::string(control.text) == text) return control;
        }
        ADD_FAILURE() << "no static text " << text;
        return dialog.controls[0];
    };
    const DialogTemplate& patch = *findDialogTemplate(101);
    const DialogTemplate& viewer = *findDialogTemplate(102);
    const struct {
        const DialogTemplate& dialog;
        const char* text;
        int room;
    } cases[] = {
        {patch, "リストファイル", 43},   // the edit beside it starts at 52: no more room
        {viewer, "盾", 341 - 4 - 265},   // nothing beside it: up to the margin
        {viewer, "胴体", 81 - 2 - 7},    // up to the picture
        {viewer, "頭", 81 - 2 - 7},
        {viewer, "向き", 341 - 4 - 288},
    };
    for (const auto& c : cases) EXPECT_EQ(staticTextRoom(c.dialog, staticText(c.dialog, c.text)), c.room) << c.text;
}

TEST(DialogShared, SortedInsertIgnoresAsciiCaseAndKeepsEqualItemsInArrivalOrder) {
    struct Case {
        std::vector<std::string> items;
        std::string text;
        int position;
    };
    const Case cases[] = {
        {{}, "a", 0},
        {{"apple", "cherry"}, "Banana", 1},
        {{"apple", "banana"}, "BANANA", 2},
        {{" nothing", "axe"}, "Bow", 2},
        {{"b"}, "\xb0\xa1", 1},  // bytes above ASCII sort after it
    };
    for (const Case& c : cases) EXPECT_EQ(sortedInsertPosition(c.items, c.text), c.position) << c.text;
}

TEST(DialogShared, AGrownDialogMovesAndStretchesControlsByTheirAnchors) {
    using namespace dialog::style;
    const dialog::Rect start{10, 20, 100, 50};
    const struct {
        uint32_t styles;
        dialog::Rect grown;  // after growing by 30 x 40
    } cases[] = {
        {none, {10, 20, 100, 50}},
        {stretchWidth | stretchHeight, {10, 20, 130, 90}},
        {followRight, {40, 20, 100, 50}},
        {followRight | stretchHeight, {40, 20, 100, 90}},
        {followBottom | stretchWidth, {10, 60, 130, 50}},
    };
    for (const auto& c : cases) {
        const dialog::Rect rect = dialog::grownRect(start, c.styles, 30, 40);
        EXPECT_EQ((std::array<int, 4>{rect.x, rect.y, rect.width, rect.height}),
                  (std::array<int, 4>{c.grown.x, c.grown.y, c.grown.width, c.grown.height}))
            << c.styles;
    }
    // Only Easy mode lets itself be made larger; its tree takes the room.
    EXPECT_TRUE(dialog::isResizable(*dialog::findDialogTemplate(103)));
    EXPECT_FALSE(dialog::isResizable(*dialog::findDialogTemplate(101)));
    EXPECT_FALSE(dialog::isResizable(*dialog::findDialogTemplate(102)));
    const uint32_t tree = dialog::findControl(*dialog::findDialogTemplate(103), 1044)->styles;
    EXPECT_EQ(tree & (stretchWidth | stretchHeight), stretchWidth | stretchHeight);
}

TEST(DialogShared, LineBreaksBecomeNewlines) {
    EXPECT_EQ(withNewlines("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(withNewlines("\r"), "\n");
}

TEST_F(HeadlessDialog, ChoosersAnswerInOrderAndCancelWhenNothingIsQueued) {
    headless::answerChooser(std::string("/tmp/a"));
    headless::answerChooser(std::nullopt);
    std::string path;
    EXPECT_TRUE(chooseOpenFile(nullptr, "open", path));
    EXPECT_EQ(path, "/tmp/a");
    EXPECT_FALSE(chooseSaveFile(nullptr, "save", path));
    EXPECT_FALSE(chooseFolder(nullptr, "folder", path));
    ASSERT_EQ(headless::chooserRequests().size(), 3u);
    EXPECT_EQ(headless::chooserRequests()[1].kind, headless::ChooserKind::saveFile);
    EXPECT_EQ(headless::chooserRequests()[2].title, "folder");

    uint32_t colour = 0, custom[16] = {};
    headless::answerColour(0x00FF8040u);
    EXPECT_TRUE(chooseColour(nullptr, colour, custom));
    EXPECT_EQ(colour, 0x00FF8040u);
    EXPECT_FALSE(chooseColour(nullptr, colour, custom));

    EXPECT_TRUE(openWithDesktop("x.txt").opened());
    headless::failDesktopOpen({platform::DesktopOpenFailure::notStarted, {"opener", "gone"}});
    const platform::DesktopOpenResult failed = openWithDesktop("y.txt");
    EXPECT_EQ(failed.failure, platform::DesktopOpenFailure::notStarted);
    EXPECT_EQ(failed.values, (std::vector<std::string>{"opener", "gone"}));
    EXPECT_EQ(headless::openedFiles(), (std::vector<std::string>{"x.txt", "y.txt"}));
}

TEST_F(HeadlessDialog, WithoutWindowsNothingRuns) {
    headless::setWindowsUnavailable("no display");
    std::string reason;
    EXPECT_FALSE(windowsAvailable(reason));
    EXPECT_EQ(reason, "no display");
    bool called = false;
    EXPECT_EQ(runModal(*findDialogTemplate(101),
                       [&](Window&, const Event&) {
                           called = true;
                           return true;
                       }),
              kNotShown);
    EXPECT_FALSE(called);
}

TEST_F(HeadlessDialog, TreeItemsUnderAnUnknownParentAreRefused) {
    // The headless backend's handles are numbers it can check; the real
    // toolkits' handles are their own items, which they take on trust.
    headless::queueScript([](Window& w) {
        const TreeItem root = treeInsert(w, 1044, kNoTreeItem, "data", true);
        EXPECT_EQ(treeInsert(w, 1044, 999, "x", false), kNoTreeItem);
        EXPECT_EQ(headless::treeChildren(w, 1044, kNoTreeItem), (std::vector<TreeItem>{root}));
        EXPECT_EQ(headless::treeItemCount(w, 1044), 1);
    });
    runModal(*findDialogTemplate(103), [](Window&, const Event&) { return false; });
}

}  // namespace varnol
