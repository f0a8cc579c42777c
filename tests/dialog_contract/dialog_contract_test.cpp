// The behaviour that every backend of the dialog layer must share (radio
// groups, sorted lists, tree order, timers, closing, mouse capture). The same
// cases run against each backend: each test program links the driver of its
// backend (backend_driver.h).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "dialog_contract/backend_driver.h"
#include "gui/dialog.h"
#include "gui/dialog_template.h"
#include "support/dialog_lookup.h"

namespace varnol {

using namespace dialog;

namespace {

// The reset in SetUp guards against state left from outside the case; the one in TearDown runs
// even when an ASSERT has cut the test short.
class DialogContract : public ::testing::Test {
protected:
    void SetUp() override { contract::reset(); }
    void TearDown() override { contract::reset(); }
};

// A procedure that records every event it receives and handles none.
struct Recorder {
    // Events are stored as copies, so they can be examined after run() has returned and the window
    // is gone.
    std::vector<Event> events;
    Procedure procedure() {
        // The lambda holds a pointer to this Recorder, which must therefore outlive the run and
        // not be moved. Returning false leaves each event, the close included, to the dialog
        // layer's default handling.
        return [this](Window&, const Event& event) {
            events.push_back(event);
            return false;
        };
    }
};

}  // namespace

TEST_F(DialogContract, AutomaticRadioButtonsCheckThemselvesPlainOnesDoNot) {
    Recorder recorder;
    contract::run(*findDialogTemplate(101), recorder.procedure(), [](Window& w) {
        // Gives the click something to clear: 1001 and 1002 are in one group, so checking 1002 has
        // to uncheck 1001 without help from the procedure.
        setChecked(w, 1001, true);
        contract::click(w, 1002);
        EXPECT_FALSE(isChecked(w, 1001));
        EXPECT_TRUE(isChecked(w, 1002));
    });

    contract::run(*findDialogTemplate(102), recorder.procedure(), [](Window& w) {
        contract::click(w, 1022);
        EXPECT_FALSE(isChecked(w, 1022));  // the viewer checks its radio buttons itself
        // Takes the first and last id of the group, then the one to check, here 1023 out of 1021
        // to 1023.
        checkRadioButton(w, 1021, 1023, 1023);
        EXPECT_FALSE(isChecked(w, 1021));
        EXPECT_TRUE(isChecked(w, 1023));
    });
}

// The script does not end the dialog, so the driver closes the window afterwards. The recorder
// does not handle that close, and run() returns kCloseResult. Three events are expected: init, the
// click on 1005, and the close.
TEST_F(DialogContract, EventsArriveInOrderAndAnUnhandledCloseEndsWithEight) {
    Recorder recorder;
    const int result = contract::run(*findDialogTemplate(101), recorder.procedure(), [](Window& w) {
        contract::click(w, 1005);
        enable(w, 1006, false);
        contract::click(w, 1006);  // disabled: nothing arrives
    });
    EXPECT_EQ(result, kCloseResult);
    std::string kinds;
    for (const Event& event : recorder.events) kinds += std::to_string(static_cast<int>(event.kind)) + " ";
    // Must be an ASSERT, because the lines below index the vector. The kinds are printed as
    // numbers to show what arrived instead.
    ASSERT_EQ(recorder.events.size(), 3u) << "event kinds: " << kinds;
    EXPECT_EQ(recorder.events[0].kind, EventKind::init);
    EXPECT_EQ(recorder.events[1].kind, EventKind::command);
    EXPECT_EQ(recorder.events[1].control, 1005);
    EXPECT_EQ(recorder.events[1].notification, Notification::clicked);
    EXPECT_EQ(recorder.events[2].kind, EventKind::close);
}

// The procedure ends the dialog with the id of the control clicked, so the result tells which
// click got through. The script goes on after the end to prove that neither a timer nor a second
// click reaches the procedure any more.
TEST_F(DialogContract, EndDialogStopsEveryLaterEventAndTimer) {
    int ticks = 0;
    const int result = contract::run(
        *findDialogTemplate(103),
        [&](Window& w, const Event& e) {
            if (e.kind == EventKind::timer) ++ticks;
            if (e.kind == EventKind::command) endDialog(w, e.control);
            return true;
        },
        [&](Window& w) {
            setTimer(w, 100, 250);
            // Compared just where the backend can list its timers; the tick checks below work
            // without the list.
            if (const auto timers = contract::runningTimers(w)) {
                EXPECT_EQ(*timers, (std::map<int, int>{{100, 250}}));
            }
            EXPECT_TRUE(contract::tick(w, 100));
            // Timer 7 was never set, so waiting for it must report false rather than pass on the
            // tick of timer 100.
            EXPECT_FALSE(contract::tick(w, 7));
            killTimer(w, 100);
            EXPECT_FALSE(contract::tick(w, 100));
            // Set again so that a timer is running when the dialog ends; otherwise the last tick
            // check would prove nothing about endDialog.
            setTimer(w, 100, 50);
            contract::click(w, 1048);
            EXPECT_TRUE(contract::hasEnded(w));
            EXPECT_FALSE(contract::tick(w, 100));
            // Had this click arrived, endDialog would have been called again with 8; the result
            // must remain 1048.
            contract::click(w, 8);
        });
    EXPECT_EQ(result, 1048);
    // Of the four tick calls, the first alone reaches the procedure.
    EXPECT_EQ(ticks, 1);
}

TEST_F(DialogContract, TreeItemsAppendAfterTheirLastSibling) {
    // Both live outside the lambdas because the notification reaches the procedure while the
    // inserted item is known to the script, and they are compared after the run.
    TreeItem a = kNoTreeItem;
    TreeItem notified = kNoTreeItem;
    contract::run(
        *findDialogTemplate(103),
        [&](Window&, const Event& e) {
            if (e.kind == EventKind::notify && e.notification == Notification::treeSelectionChanged) notified = e.item;
            return false;
        },
        [&](Window& w) {
            const TreeItem root = treeInsert(w, 1044, kNoTreeItem, "data", true);
            // "b" goes in before "a", so the expected order {b, a} tells appending apart from
            // sorting by name.
            const TreeItem b = treeInsert(w, 1044, root, "b", true);
            a = treeInsert(w, 1044, root, "a", false);
            const TreeItem c = treeInsert(w, 1044, b, "c", false);
            treeExpand(w, 1044, root);
            EXPECT_EQ(contract::treeChildren(w, 1044, kNoTreeItem), (std::vector<TreeItem>{root}));
            EXPECT_EQ(contract::treeChildren(w, 1044, root), (std::vector<TreeItem>{b, a}));
            EXPECT_EQ(contract::treeChildren(w, 1044, b), (std::vector<TreeItem>{c}));
            EXPECT_TRUE(contract::treeExpanded(w, 1044, root));
            // Expanding root must not expand its children: b has a child and the children mark,
            // yet stays closed.
            EXPECT_FALSE(contract::treeExpanded(w, 1044, b));
            EXPECT_TRUE(contract::treeHasChildrenMark(w, 1044, b));
            // Neither inserting nor expanding may select an item, so the notification checked at
            // the end comes from the selection below.
            EXPECT_EQ(treeSelection(w, 1044), kNoTreeItem);
            contract::selectTreeItem(w, 1044, a);
            EXPECT_EQ(treeSelection(w, 1044), a);
        });
    // Without this check, two variables still at kNoTreeItem would satisfy the comparison that
    // follows.
    EXPECT_NE(a, kNoTreeItem);
    EXPECT_EQ(notified, a);
}

// A name too long for the tree is not lost at its edge: under the mouse the
// toolkit's tree shows it whole (the system's tree does so by itself).
TEST_F(DialogContract, ATreeLabelCutByTheEdgeIsShownWholeUnderTheMouse) {
    // 97 characters, with 60 wide letters among them, so that the label exceeds the tree's width
    // whatever font the backend uses within reason.
    const std::string longLabel = "a_name_far_too_long_for_the_tree_" + std::string(60, 'W') + ".txt";
    std::optional<std::string> longTip, shortTip, longAgain;
    contract::run(*findDialogTemplate(103), [](Window&, const Event&) { return false; }, [&](Window& w) {
        const TreeItem root = treeInsert(w, 1044, kNoTreeItem, "data", true);
        const TreeItem cut = treeInsert(w, 1044, root, longLabel, false);
        const TreeItem whole = treeInsert(w, 1044, root, "a.txt", false);
        treeExpand(w, 1044, root);
        longTip = contract::treeTipOver(w, 1044, cut);
        shortTip = contract::treeTipOver(w, 1044, whole);
        // Asked a second time after the short label, to show that the tip comes back once the
        // mouse has been on an item without one.
        longAgain = contract::treeTipOver(w, 1044, cut);
    });
    // Stands after the run because GTEST_SKIP returns from the function it is in; inside the
    // script it would leave just the lambda.
    if (!longTip) GTEST_SKIP() << contract::backendName() << ": the tree does this itself or draws nothing";
    EXPECT_EQ(*longTip, longLabel);
    // An empty string, not nullopt: the tree can show tips but has none to show for a label that
    // fits.
    EXPECT_EQ(shortTip, std::string());
    EXPECT_EQ(longAgain, longLabel);
}

// A label wider than the tree brings a horizontal scroll bar; at its end the
// items are drawn shifted, and a click on a shifted row selects that row.
TEST_F(DialogContract, ATreeWithALongLabelScrollsSideways) {
    const std::string longLabel = "a_name_far_too_long_for_the_tree_" + std::string(60, 'W') + ".txt";
    struct Case {
        bool withLongLabel;
        bool barShown;
    };
    // The first case is the counterpart without the long label: no bar may show and nothing may
    // move.
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        std::optional<contract::SidewaysScroll> scroll;
        TreeItem target = kNoTreeItem;
        contract::run(
            *findDialogTemplate(103), [](Window&, const Event&) { return false; },
            [&](Window& w) {
                const TreeItem root = treeInsert(w, 1044, kNoTreeItem, "data", true);
                if (c.withLongLabel) treeInsert(w, 1044, root, longLabel, false);
                // target is overwritten each time and ends as c.txt, the lowest row, so with the
                // long label the click has to find the fifth row.
                for (const char* name : {"a.txt", "b.txt", "c.txt"}) target = treeInsert(w, 1044, root, name, false);
                treeExpand(w, 1044, root);
                scroll = contract::treeScrollSideways(w, 1044, target);
            });
        if (!scroll) GTEST_SKIP() << contract::backendName() << ": the tree does this itself or draws nothing";
        EXPECT_EQ(scroll->barShown, c.barShown) << "long label: " << c.withLongLabel;
        if (c.barShown) {
            EXPECT_GT(scroll->offset, 100);  // the long label is far wider than the tree
        } else {
            EXPECT_EQ(scroll->offset, 0);
        }
        // Holds in both cases: the label moves by exactly the scrolled distance, which is 0
        // without a bar.
        EXPECT_EQ(scroll->labelMoved, scroll->offset);
        // The click lands in the middle of the tree, not on the shifted label, so the item has to
        // be found by its row.
        EXPECT_EQ(scroll->clicked, target) << "long label: " << c.withLongLabel;
    }
}

// List 1031 sorts and 1012 does not. Sorting ignores case: by character codes "Sword" would come
// before "axe", but the expected order is " nothing", "axe", "Sword", with the leading space
// keeping " nothing" on top.
TEST_F(DialogContract, DropDownListsKeepOrderSelectionAndDropHeight) {
    contract::run(*findDialogTemplate(102), [](Window&, const Event&) { return false; }, [](Window& w) {
        for (const char* item : {" nothing", "Sword", "axe"}) comboAdd(w, 1031, item);  // sorted
        EXPECT_EQ(comboItemText(w, 1031, 0), " nothing");
        EXPECT_EQ(comboItemText(w, 1031, 1), "axe");
        for (const char* item : {"b", "a"}) comboAdd(w, 1012, item);  // not sorted
        EXPECT_EQ(comboItemText(w, 1012, 0), "b");
        comboSelect(w, 1031, 2);
        EXPECT_EQ(comboText(w, 1031), "Sword");
        // The list becomes " nothing", "axe", "Bow", "Sword", so Sword moves from index 2 to 3. A
        // selection kept as a bare index would now show "Bow".
        comboAdd(w, 1031, "Bow");  // lands before the selection, which follows its item
        EXPECT_EQ(comboText(w, 1031), "Sword");
        // An index past the end clears the selection instead of keeping the old one or taking the
        // last item.
        comboSelect(w, 1031, 9);
        EXPECT_EQ(comboSelection(w, 1031), -1);
        EXPECT_EQ(comboText(w, 1031), "");
        // The control's rectangle gives the height of the closed box; the height of the opened
        // list is kept separately and is larger.
        const int closed = controlRect(w, 1012).height;
        EXPECT_GT(comboDropHeight(w, 1012), closed);
        // Twelve times the closed height must be read back exactly, without rounding to whole
        // items.
        setComboDropHeight(w, 1012, closed * 12);
        EXPECT_EQ(comboDropHeight(w, 1012), closed * 12);
        comboClear(w, 1031);
        EXPECT_EQ(comboCount(w, 1031), 0);
        EXPECT_EQ(comboSelection(w, 1031), -1);
    });
}

// The extra 60 x 40 pixels are shared out by control: the tree 1044 takes both, the text 1053
// takes the height, and the button 1039 keeps its size and moves right with the edge.
TEST_F(DialogContract, AGrownDialogGivesTheRoomToTheControlsThatTakeIt) {
    contract::run(
        *findDialogTemplate(103), [](Window&, const Event&) { return true; },
        [](Window& w) {
            // The rectangles are read before growing, since every expectation is relative to them
            // and not to fixed pixel positions, which may differ between backends.
            const Rect tree = controlRect(w, 1044);
            const Rect button = controlRect(w, 1039);
            const Rect text = controlRect(w, 1053);
            // If growing fails, the ASSERT leaves the script lambda, not the test; the second run
            // below still takes place.
            ASSERT_TRUE(contract::growWindow(w, 60, 40));
            const Rect grownTree = controlRect(w, 1044);
            EXPECT_EQ(grownTree.x, tree.x);
            EXPECT_EQ(grownTree.width, tree.width + 60);
            EXPECT_EQ(grownTree.height, tree.height + 40);
            const Rect movedButton = controlRect(w, 1039);
            EXPECT_EQ(movedButton.x, button.x + 60);
            EXPECT_EQ(movedButton.y, button.y);
            EXPECT_EQ(movedButton.width, button.width);
            EXPECT_EQ(controlRect(w, 1053).height, text.height + 40);
        });
    // A dialog whose controls take no room keeps its size.
    contract::run(
        *findDialogTemplate(102), [](Window&, const Event&) { return true; },
        [](Window& w) { EXPECT_FALSE(contract::growWindow(w, 60, 40)); });
}

TEST_F(DialogContract, TheWheelOverThePictureArrivesWithItsNotchesAndPoint) {
    struct Turn {
        int wheel, x, y;
        // Needed for comparing the two vectors of turns as a whole, which checks number, order and
        // values at once.
        bool operator==(const Turn&) const = default;
    };
    std::vector<Turn> turns;
    // Filled by the script and used after the run to build the expected points.
    Rect picture;
    contract::run(
        *findDialogTemplate(102),
        [&](Window&, const Event& e) {
            if (e.kind == EventKind::mouseWheel) turns.push_back({e.wheel, e.x, e.y});
            return true;
        },
        [&](Window& w) {
            // The result is not checked, as a backend without OpenGL gives no context and the
            // wheel must work there as well.
            glCreateContext(w, 1008);
            picture = controlRect(w, 1008);
            // Points are measured from the dialog's client area, so the picture's own position is
            // added. The event must report the same coordinates, not ones relative to the picture.
            contract::wheel(w, picture.x + 20, picture.y + 30, 2);
            // A negative count is a turn towards the user and has to keep its sign in the event.
            contract::wheel(w, picture.x + 40, picture.y + 10, -1);
        });
    EXPECT_EQ(turns, (std::vector<Turn>{{2, picture.x + 20, picture.y + 30}, {-1, picture.x + 40, picture.y + 10}}));
}

TEST_F(DialogContract, MouseCaptureCursorAndPictureSize) {
    contract::run(
        *findDialogTemplate(102),
        [](Window& w, const Event& e) {
            // The procedure itself captures and releases the mouse, so the checks in the script
            // show that its calls took effect and that the button events reached it.
            if (e.kind == EventKind::mouseDown) {
                captureMouse(w);
                setCursor(w, Cursor::verticalResize);
            } else if (e.kind == EventKind::mouseUp) {
                setCursor(w, Cursor::arrow);
                releaseMouse(w);
            }
            return true;
        },
        [](Window& w) {
            const Rect picture = controlRect(w, 1008);
            EXPECT_GT(picture.width, 0);
            resizeControl(w, 1008, 300, 300);
            const Rect resized = controlRect(w, 1008);
            // Resizing must leave the position alone, so the point one pixel inside the old
            // rectangle, used below, is still on the picture.
            EXPECT_EQ(resized.x, picture.x);
            EXPECT_EQ(resized.width, 300);
            // The headless backend has no OpenGL unless a test gives it a
            // context; the real windows have it.
            EXPECT_EQ(glCreateContext(w, 1008), contract::hasOpenGl());
            contract::mouse(w, EventKind::mouseDown, MouseButton::middle, picture.x + 1, picture.y + 1);
            EXPECT_TRUE(contract::mouseCaptured(w));
            // Skipped where the toolkit cannot tell the cursor; the capture is checked on every
            // backend.
            if (const auto cursor = contract::currentCursor(w)) {
                EXPECT_EQ(*cursor, Cursor::verticalResize);
            }
            contract::mouse(w, EventKind::mouseUp, MouseButton::middle, picture.x + 1, picture.y + 1);
            EXPECT_FALSE(contract::mouseCaptured(w));
            if (const auto cursor = contract::currentCursor(w)) {
                EXPECT_EQ(*cursor, Cursor::arrow);
            }
        });
}

}  // namespace varnol
