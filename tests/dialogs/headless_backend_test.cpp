// The dialog layer on the headless backend: the behaviour that every backend
// must share (radio groups, sorted lists, tree order, timers, closing) and
// the templates' shape.
#include <gtest/gtest.h>

#include <set>

#include "gui/dialog.h"
#include "gui/headless/dialog_headless.h"
#include "gui/dialog_shared.h"
#include "gui/dialog_template.h"
#include "support/dialog_lookup.h"

using namespace dialog;

namespace {

class HeadlessDialog : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }
};

// A procedure that records every event it receives and handles none.
struct Recorder {
    std::vector<Event> events;
    Procedure procedure() {
        return [this](Window&, const Event& event) {
            events.push_back(event);
            return false;
        };
    }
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

TEST(DialogShared, LineBreaksBecomeNewlines) {
    EXPECT_EQ(withNewlines("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(withNewlines("\r"), "\n");
}

TEST_F(HeadlessDialog, AutomaticRadioButtonsCheckThemselvesPlainOnesDoNot) {
    headless::queueScript([](Window& w) {
        setChecked(w, 1001, true);
        headless::click(w, 1002);
        EXPECT_FALSE(isChecked(w, 1001));
        EXPECT_TRUE(isChecked(w, 1002));
    });
    Recorder recorder;
    runModal(*findDialogTemplate(101), recorder.procedure());

    headless::queueScript([](Window& w) {
        headless::click(w, 1022);
        EXPECT_FALSE(isChecked(w, 1022));  // the viewer checks its radio buttons itself
        checkRadioButton(w, 1021, 1023, 1023);
        EXPECT_FALSE(isChecked(w, 1021));
        EXPECT_TRUE(isChecked(w, 1023));
    });
    runModal(*findDialogTemplate(102), recorder.procedure());
}

TEST_F(HeadlessDialog, EventsArriveInOrderAndAnUnhandledCloseEndsWithEight) {
    Recorder recorder;
    headless::queueScript([](Window& w) {
        headless::click(w, 1005);
        enable(w, 1006, false);
        headless::click(w, 1006);  // disabled: nothing arrives
    });
    EXPECT_EQ(runModal(*findDialogTemplate(101), recorder.procedure()), kCloseResult);
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0].kind, EventKind::init);
    EXPECT_EQ(recorder.events[1].kind, EventKind::command);
    EXPECT_EQ(recorder.events[1].control, 1005);
    EXPECT_EQ(recorder.events[1].notification, Notification::clicked);
    EXPECT_EQ(recorder.events[2].kind, EventKind::close);
}

TEST_F(HeadlessDialog, EndDialogStopsEveryLaterEventAndTimer) {
    int ticks = 0;
    headless::queueScript([&](Window& w) {
        setTimer(w, 100, 250);
        EXPECT_EQ(headless::runningTimers(w), (std::map<int, int>{{100, 250}}));
        EXPECT_TRUE(headless::tick(w, 100));
        EXPECT_FALSE(headless::tick(w, 7));
        killTimer(w, 100);
        EXPECT_FALSE(headless::tick(w, 100));
        setTimer(w, 100, 50);
        headless::click(w, 1048);
        EXPECT_TRUE(headless::hasEnded(w));
        EXPECT_FALSE(headless::tick(w, 100));
        headless::click(w, 8);
    });
    const int result = runModal(*findDialogTemplate(103), [&](Window& w, const Event& e) {
        if (e.kind == EventKind::timer) ++ticks;
        if (e.kind == EventKind::command) endDialog(w, e.control);
        return true;
    });
    EXPECT_EQ(result, 1048);
    EXPECT_EQ(ticks, 1);
}

TEST_F(HeadlessDialog, TreeItemsAppendAfterTheirLastSibling) {
    headless::queueScript([](Window& w) {
        const TreeItem root = treeInsert(w, 1044, kNoTreeItem, "data", true);
        const TreeItem b = treeInsert(w, 1044, root, "b", true);
        const TreeItem a = treeInsert(w, 1044, root, "a", false);
        const TreeItem c = treeInsert(w, 1044, b, "c", false);
        treeExpand(w, 1044, root);
        EXPECT_EQ(headless::treeChildren(w, 1044, kNoTreeItem), (std::vector<TreeItem>{root}));
        EXPECT_EQ(headless::treeChildren(w, 1044, root), (std::vector<TreeItem>{b, a}));
        EXPECT_EQ(headless::treeChildren(w, 1044, b), (std::vector<TreeItem>{c}));
        EXPECT_TRUE(headless::treeExpanded(w, 1044, root));
        EXPECT_FALSE(headless::treeExpanded(w, 1044, b));
        EXPECT_TRUE(headless::treeHasChildrenMark(w, 1044, b));
        EXPECT_EQ(treeInsert(w, 1044, 999, "x", false), kNoTreeItem);
        EXPECT_EQ(treeSelection(w, 1044), kNoTreeItem);
        headless::selectTreeItem(w, 1044, a);
        EXPECT_EQ(treeSelection(w, 1044), a);
    });
    TreeItem notified = kNoTreeItem;
    runModal(*findDialogTemplate(103), [&](Window&, const Event& e) {
        if (e.kind == EventKind::notify && e.notification == Notification::treeSelectionChanged) notified = e.item;
        return false;
    });
    EXPECT_EQ(notified, 3u);
}

TEST_F(HeadlessDialog, DropDownListsKeepOrderSelectionAndDropHeight) {
    headless::queueScript([](Window& w) {
        for (const char* item : {" nothing", "Sword", "axe"}) comboAdd(w, 1031, item);  // sorted
        EXPECT_EQ(comboItemText(w, 1031, 0), " nothing");
        EXPECT_EQ(comboItemText(w, 1031, 1), "axe");
        for (const char* item : {"b", "a"}) comboAdd(w, 1012, item);  // not sorted
        EXPECT_EQ(comboItemText(w, 1012, 0), "b");
        comboSelect(w, 1031, 2);
        EXPECT_EQ(comboText(w, 1031), "Sword");
        comboAdd(w, 1031, "Bow");  // lands before the selection, which follows its item
        EXPECT_EQ(comboText(w, 1031), "Sword");
        comboSelect(w, 1031, 9);
        EXPECT_EQ(comboSelection(w, 1031), -1);
        EXPECT_EQ(comboText(w, 1031), "");
        const int closed = controlRect(w, 1012).height;
        EXPECT_GT(comboDropHeight(w, 1012), closed);
        setComboDropHeight(w, 1012, closed * 12);
        EXPECT_EQ(comboDropHeight(w, 1012), closed * 12);
        comboClear(w, 1031);
        EXPECT_EQ(comboCount(w, 1031), 0);
        EXPECT_EQ(comboSelection(w, 1031), -1);
    });
    runModal(*findDialogTemplate(102), [](Window&, const Event&) { return false; });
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

    std::string reason;
    EXPECT_TRUE(openWithDesktop("x.txt", reason));
    headless::failDesktopOpen("no opener");
    EXPECT_FALSE(openWithDesktop("y.txt", reason));
    EXPECT_EQ(reason, "no opener");
    EXPECT_EQ(headless::openedFiles(), (std::vector<std::string>{"x.txt"}));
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

TEST_F(HeadlessDialog, MouseCaptureCursorAndPictureSize) {
    headless::queueScript([](Window& w) {
        const Rect picture = controlRect(w, 1008);
        EXPECT_GT(picture.width, 0);
        resizeControl(w, 1008, 300, 300);
        const Rect resized = controlRect(w, 1008);
        EXPECT_EQ(resized.x, picture.x);
        EXPECT_EQ(resized.width, 300);
        EXPECT_FALSE(glCreateContext(w, 1008));  // no OpenGL without a display
        headless::mouse(w, EventKind::mouseDown, MouseButton::middle, picture.x + 1, picture.y + 1);
        EXPECT_TRUE(headless::mouseCaptured(w));
        EXPECT_EQ(headless::currentCursor(w), Cursor::verticalResize);
        headless::mouse(w, EventKind::mouseUp, MouseButton::middle, picture.x + 1, picture.y + 1);
        EXPECT_FALSE(headless::mouseCaptured(w));
        EXPECT_EQ(headless::currentCursor(w), Cursor::arrow);
    });
    runModal(*findDialogTemplate(102), [](Window& w, const Event& e) {
        if (e.kind == EventKind::mouseDown) {
            captureMouse(w);
            setCursor(w, Cursor::verticalResize);
        } else if (e.kind == EventKind::mouseUp) {
            setCursor(w, Cursor::arrow);
            releaseMouse(w);
        }
        return true;
    });
}
