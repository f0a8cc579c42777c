// The viewer dialog's controls and animation logic, played on the headless
// backend.
#include <gtest/gtest.h>

#include "viewer_dialog_fixture.h"

namespace varnol {

namespace {

// The script picks nothing, so each value here comes from the dialog's own start: player
// character, male, first body of the list, animation running. The fixture archive supplies the
// entries, such as male heads 1 and 2.
TEST_F(ViewerDialogTest, OpensOnThePlayerCharacterItsListsShow) {
    const int result = run([](Window& window) {
        EXPECT_TRUE(dialog::isChecked(window, kKindPc));
        EXPECT_TRUE(dialog::isChecked(window, kMaleButton));
        EXPECT_TRUE(dialog::isPushed(window, kAuto));
        EXPECT_FALSE(dialog::isPushed(window, kStop));
        EXPECT_EQ(comboItems(window, kHead), (std::vector<std::string>{"nothing", "1", "2"}));
        EXPECT_EQ(comboItems(window, kBody), (std::vector<std::string>{"Walker"}));
        EXPECT_EQ(dialog::comboSelection(window, kBody), 0);
        // "nothing" stays first although "Hat" sorts before it.
        EXPECT_EQ(comboItems(window, kAccessory1), (std::vector<std::string>{"nothing", "Hat", "band"}));
        EXPECT_EQ(comboItems(window, kAccessory1 + 2), comboItems(window, kAccessory1));
        // The body the list shows is loaded and runs.
        EXPECT_EQ(dialog::text(window, kCounter), "  1 /   8");
        // Direction 0 of the walker has a delay of 1, which is 100 ms a frame.
        EXPECT_EQ(animationInterval(window), 100);
        // The archive has two weapon files for the male walker, "1101" and the flash. Only the
        // first gets an entry, shown through the text of "item1101". The weapon and shield lists
        // spell their empty entry with a leading space, unlike heads and accessories.
        EXPECT_EQ(comboItems(window, kWeapon), (std::vector<std::string>{" nothing", "Sword"}));
        EXPECT_EQ(dialog::controlRect(window, kPicture).width, 300);
        EXPECT_EQ(dialog::controlRect(window, kPicture).height, 300);
        dialog::endDialog(window, 0);
        EXPECT_TRUE(headless::hasEnded(window));
    });
    EXPECT_EQ(result, kViewerToEasyMode);  // any end code but the close code
}

TEST_F(ViewerDialogTest, CloseEndsTheRunAndTheEasyModeButtonHandsOver) {
    EXPECT_EQ(run([](Window& window) { headless::click(window, kClose); }), kViewerClosed);
    EXPECT_EQ(run([](Window& window) { headless::closeWindow(window); }), kViewerClosed);
    EXPECT_EQ(run([](Window& window) {
                  // The button's own end code is checked inside the script, and the value it
                  // becomes for the caller of runViewerDialog outside it.
                  headless::click(window, kEasyMode);
                  EXPECT_EQ(headless::endResult(window), 1040);
              }),
              kViewerToEasyMode);
}

TEST_F(ViewerDialogTest, PickingABodyLoadsItAndRunsItsAnimation) {
    run([](Window& window) {
        pickBody(window, "Walker");
        EXPECT_EQ(dialog::text(window, kCounter), "  1 /   8");
        EXPECT_EQ(comboItems(window, kMotion), (std::vector<std::string>{"Stand", "Walk"}));
        EXPECT_EQ(dialog::comboSelection(window, kMotion), 0);
        // The bar counts from 1 like the counter, so frame 0 is position 1.
        EXPECT_EQ(dialog::scrollPosition(window, kFrameBar), 1);
        EXPECT_EQ(animationInterval(window), 100);
        EXPECT_EQ(comboItems(window, kWeapon), (std::vector<std::string>{" nothing", "Sword"}));
        EXPECT_EQ(comboItems(window, kShield), (std::vector<std::string>{" nothing", "buckler"}));

        ASSERT_TRUE(headless::tick(window, kAnimationTimer));
        EXPECT_EQ(dialog::text(window, kCounter), "  2 /   8");
        EXPECT_EQ(dialog::scrollPosition(window, kFrameBar), 2);
        // One tick has already led to frame 2 of 8; seven more pass 8 and come back to 1.
        for (int i = 0; i < 7; ++i) headless::tick(window, kAnimationTimer);
        EXPECT_EQ(dialog::text(window, kCounter), "  1 /   8");  // wrapped round
    });
}

// The entry count is the number of actions divided by eight, rounded down, but at least one: 13
// gives 1, 104 gives 13 and 2 gives 1.
TEST_F(ViewerDialogTest, MotionEntriesAreOneForEveryEightActions) {
    run([](Window& window) {
        headless::click(window, kKindMob);
        pickBody(window, "blob");  // 13 actions: one motion
        EXPECT_EQ(comboItems(window, kMotion), (std::vector<std::string>{"Idle"}));
        pickBody(window, "big");  // 104 actions: thirteen
        const std::vector<std::string> motions = comboItems(window, kMotion);
        // A wrong size leaves the script here, before motions[12] could read past the end.
        ASSERT_EQ(motions.size(), 13u);
        EXPECT_EQ(motions[0], "Idle");
        // The test catalogue has a text for "MobActName0" only, so a later motion shows its key.
        EXPECT_EQ(motions[12], "MobActName12");
        headless::click(window, kKindNpc);
        pickBody(window, "guide");  // 2 actions: still one
        // NPC motions take their names from the same keys as monsters.
        EXPECT_EQ(comboItems(window, kMotion), (std::vector<std::string>{"Idle"}));
    });
}

TEST_F(ViewerDialogTest, ScrollBarStepsTheFrame) {
    // `from` and `to` are frames counted from 0, while `position` is the bar's value counted from
    // 1, so tracking to 4 shows frame 3. Line steps wrap round at both ends. Page steps move five
    // frames and stop at the ends: 5 goes to 7, 2 goes to 0. The thumbPosition and endScroll codes
    // leave the frame alone, whatever position they carry.
    struct Case {
        int from;
        dialog::ScrollCode code;
        int position;
        int to;
    };
    using dialog::ScrollCode;
    const Case cases[] = {
        {5, ScrollCode::pageRight, 0, 7},  {7, ScrollCode::lineRight, 0, 0},
        {0, ScrollCode::lineLeft, 0, 7},   {2, ScrollCode::pageLeft, 0, 0},
        {6, ScrollCode::pageLeft, 0, 1},   {0, ScrollCode::pageRight, 0, 5},
        {0, ScrollCode::thumbTrack, 4, 3}, {3, ScrollCode::thumbPosition, 6, 3},
        {3, ScrollCode::endScroll, 6, 3},
    };
    run([&cases](Window& window) {
        pickBody(window, "Walker");
        headless::click(window, kStop);
        for (const Case& c : cases) {
            // Tracking the thumb puts the bar on the starting frame, so each case is independent
            // of the one before.
            headless::scroll(window, kFrameBar, ScrollCode::thumbTrack, c.from + 1);
            headless::scroll(window, kFrameBar, c.code, c.position);
            char expected[32];
            std::snprintf(expected, sizeof expected, "%3d /   8", c.to + 1);
            EXPECT_EQ(dialog::text(window, kCounter), expected) << "from " << c.from;
            EXPECT_EQ(dialog::scrollPosition(window, kFrameBar), c.to + 1);
        }
    });
}

TEST_F(ViewerDialogTest, AutoAndStopWorkAsAPair) {
    run([](Window& window) {
        pickBody(window, "Walker");
        headless::click(window, kStop);
        EXPECT_TRUE(dialog::isPushed(window, kStop));
        EXPECT_FALSE(dialog::isPushed(window, kAuto));
        // -1 is what animationInterval returns when the timer is not running; tick then reports
        // false.
        EXPECT_EQ(animationInterval(window), -1);
        EXPECT_FALSE(headless::tick(window, kAnimationTimer));
        headless::click(window, kAuto);
        EXPECT_TRUE(dialog::isPushed(window, kAuto));
        EXPECT_FALSE(dialog::isPushed(window, kStop));
        EXPECT_EQ(animationInterval(window), 100);
    });
}

TEST_F(ViewerDialogTest, DirectionChangeWhileRunningKeepsRunningAtTheNewInterval) {
    run([](Window& window) {
        pickBody(window, "Walker");
        // Moves on to frame 2, so that the counter below proves that a new direction starts again
        // at frame 1.
        headless::tick(window, kAnimationTimer);
        headless::click(window, kFirstDirection + 3);  // up-left: 400 ms a frame
        EXPECT_EQ(animationInterval(window), 400);
        EXPECT_TRUE(dialog::isPushed(window, kAuto));
        EXPECT_FALSE(dialog::isPushed(window, kStop));
        EXPECT_EQ(dialog::text(window, kCounter), "  1 /   8");

        // Motion 1 with direction 3 is action 1 x 8 + 3 = 11, whose delay is again 4. An interval
        // of 100 would mean that the direction had been lost.
        headless::selectComboItem(window, kMotion, 1);  // the same direction of motion 1
        EXPECT_EQ(animationInterval(window), 400);
        headless::click(window, kStop);
        headless::click(window, kFirstDirection + 6);
        EXPECT_EQ(animationInterval(window), -1);  // stopped stays stopped
        // The direction chosen while stopped takes effect now: direction 6 has a delay of 7, so
        // 700 ms.
        headless::click(window, kAuto);
        EXPECT_EQ(animationInterval(window), 700);
    });
}

TEST_F(ViewerDialogTest, KindAndSexChangeTheListsAndTheControls) {
    run([](Window& window) {
        pickBody(window, "Walker");
        headless::click(window, kKindMob);
        EXPECT_TRUE(dialog::isChecked(window, kKindMob));
        EXPECT_FALSE(dialog::isChecked(window, kKindPc));
        // "broken" is listed although it has only an ACT; the missing SPR matters when it is
        // picked.
        EXPECT_EQ(comboItems(window, kBody), (std::vector<std::string>{"big", "blob", "broken"}));
        EXPECT_EQ(dialog::comboText(window, kBody), "big");  // loaded and running
        // The monsters' ACTs use the default delay of 1.5, hence 150 ms.
        EXPECT_EQ(animationInterval(window), 150);
        EXPECT_EQ(comboItems(window, kMotion).size(), 13u);
        // The loop relies on the ids from kHead to kWeapon being consecutive.
        for (int id = kHead; id <= kWeapon; ++id) EXPECT_FALSE(dialog::isEnabled(window, id)) << id;
        for (int id : {kSexGroup, kMaleButton, kFemaleButton}) EXPECT_FALSE(dialog::isEnabled(window, id)) << id;

        headless::click(window, kKindPc);
        for (int id = kHead; id <= kWeapon; ++id) EXPECT_TRUE(dialog::isEnabled(window, id)) << id;
        EXPECT_TRUE(dialog::isEnabled(window, kFemaleButton));
        headless::click(window, kFemaleButton);
        EXPECT_TRUE(dialog::isChecked(window, kFemaleButton));
        EXPECT_FALSE(dialog::isChecked(window, kMaleButton));
        EXPECT_EQ(comboItems(window, kBody), (std::vector<std::string>{"Walker"}));
        // The archive has accessories for the male only, so her list keeps just the empty entry.
        EXPECT_EQ(comboItems(window, kAccessory1), (std::vector<std::string>{"nothing"}));
    });
}

TEST_F(ViewerDialogTest, MonsterThatFailsToLoadShowsNothingAndStops) {
    run([](Window& window) {
        headless::click(window, kKindMob);
        pickBody(window, "blob");
        EXPECT_EQ(animationInterval(window), 150);
        pickBody(window, "broken");  // its SPR is missing: blob is not kept
        EXPECT_EQ(animationInterval(window), -1);
        EXPECT_EQ(dialog::text(window, kCounter), "");
        EXPECT_EQ(dialog::comboCount(window, kMotion), 0);
        headless::click(window, kFirstDirection + 2);  // nothing to turn
        EXPECT_EQ(dialog::text(window, kCounter), "");
        // A failed load must not block the next one: blob loads again with its single frame.
        pickBody(window, "blob");
        EXPECT_EQ(dialog::text(window, kCounter), "  1 /   1");
    });
}

TEST_F(ViewerDialogTest, OpeningAListMakesItTwelveTimesAsHigh) {
    run([](Window& window) {
        const int closed = dialog::controlRect(window, kBody).height;
        headless::dropDown(window, kBody);
        EXPECT_EQ(dialog::comboDropHeight(window, kBody), closed * 12);
        // Opening the list again must still measure from the closed height; multiplying the
        // enlarged height would give 144 times.
        headless::dropDown(window, kBody);
        EXPECT_EQ(dialog::comboDropHeight(window, kBody), closed * 12);
    });
}

}  // namespace

}  // namespace varnol
