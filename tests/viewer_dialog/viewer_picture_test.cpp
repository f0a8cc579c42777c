// What the viewer dialog draws, read back from an offscreen context given to
// the headless picture control: frames, the camera's mouse drags, the
// background colour and when a redraw happens.
#include <gtest/gtest.h>

#include "viewer/sprite_renderer.h"
#include "viewer_dialog_fixture.h"

namespace varnol {

namespace {

using Rgb = std::array<uint8_t, 3>;
const Rgb kGrey{192, 192, 192};
const Rgb kFrame0{1, 2, 3};  // palette colour 1: the walker's first frame
const Rgb kFrame1{2, 3, 4};
const Rgb kFlashColour{66, 67, 68};  // the sword's flash, drawn over the sword

// The point of the picture at (x, y) from its top-left corner, in the
// dialog's client pixels.
void mouseAt(Window& window, dialog::EventKind kind, dialog::MouseButton button, int x, int y) {
    const dialog::Rect picture = dialog::controlRect(window, kPicture);
    headless::mouse(window, kind, button, picture.x + x, picture.y + y);
}

TEST_F(ViewerDialogTest, PictureShowsTheFramesAsTheyRun) {
    provideGl();
    run([this](Window& window) {
        // The first body of the list is drawn from the start.
        // The 20 x 20 square 20 above the origin (150, 50): x 140-159, y 60-79.
        EXPECT_EQ(pixel(150, 70), kFrame0);
        EXPECT_EQ(pixel(140, 60), kFrame0);
        EXPECT_EQ(pixel(139, 60), kGrey);
        EXPECT_EQ(pixel(159, 80), kGrey);
        headless::tick(window, kAnimationTimer);
        EXPECT_EQ(pixel(150, 70), kFrame1);
    });
}

TEST_F(ViewerDialogTest, WeaponShowsAtOnceAlsoWhenStopped) {
    provideGl();
    run([this](Window& window) {
        pickBody(window, "Walker");
        headless::click(window, kStop);
        const int swaps = headless::glSwapCount(window, kPicture);
        headless::selectComboItem(window, kWeapon, 1);  // "Sword"
        EXPECT_EQ(headless::glSwapCount(window, kPicture), swaps + 1);
        EXPECT_EQ(pixel(149, 50), kFlashColour);  // 1 x 1 frames at the origin
        headless::selectComboItem(window, kWeapon, 0);  // " nothing"
        EXPECT_EQ(pixel(149, 50), kGrey);
    });
}

// After any change of kind or sex the picture shows the body its list
// shows, without the parts of the character drawn before, and it turns.
TEST_F(ViewerDialogTest, PictureFollowsTheListsWhenKindOrSexChanges) {
    const Rgb kHatColour{63, 64, 65};
    const Rgb kOneDot{1, 2, 3};  // the 1 x 1 frames of the other bodies, at the origin
    struct Case {
        int button;
        const char* body;  // the list's first entry, which is drawn
    };
    const Case cases[] = {{kFemaleButton, "Walker"}, {kKindMob, "big"}, {kKindNpc, "guide"}};
    provideGl();
    for (const Case& c : cases) {
        run([&](Window& window) {
            headless::selectComboItem(window, kAccessory1, 1);  // "Hat"
            headless::selectComboItem(window, kWeapon, 1);
            headless::selectComboItem(window, kShield, 1);
            EXPECT_EQ(pixel(150, 70), kFrame0);
            headless::click(window, kStop);
            headless::click(window, c.button);
            EXPECT_EQ(dialog::comboText(window, kBody), c.body);
            EXPECT_EQ(dialog::comboText(window, kAccessory1), "nothing") << c.body;
            EXPECT_EQ(dialog::comboText(window, kWeapon), " nothing") << c.body;
            EXPECT_EQ(pixel(150, 70), kGrey) << c.body;  // the walker's square is gone
            EXPECT_EQ(pixel(149, 50), kOneDot) << c.body;
            for (int y = 0; y < 300; y += 3) {
                for (int x = 0; x < 300; x += 3) {
                    ASSERT_NE(pixel(x, y), kHatColour) << c.body << " at " << x << ", " << y;
                }
            }
            EXPECT_EQ(dialog::text(window, kCounter), "  1 /   1");
            const int swaps = headless::glSwapCount(window, kPicture);
            headless::click(window, kFirstDirection + 1);
            EXPECT_EQ(headless::glSwapCount(window, kPicture), swaps + 1) << c.body;
        });
    }
}

TEST_F(ViewerDialogTest, PartThatCannotBeLoadedGoesBackToNothing) {
    provideGl();
    run([this](Window& window) {
        headless::selectComboItem(window, kHead, 2);
        EXPECT_EQ(dialog::comboSelection(window, kHead), 2);
        headless::click(window, kFemaleButton);  // she has no head 2
        EXPECT_EQ(dialog::comboSelection(window, kHead), 0);
        EXPECT_EQ(pixel(149, 50), (Rgb{1, 2, 3}));  // her body is drawn all the same
    });
}

TEST_F(ViewerDialogTest, RightDragPansWithTheMouseAndResetViewUndoesIt) {
    provideGl();
    run([this](Window& window) {
        pickBody(window, "Walker");
        headless::click(window, kStop);
        mouseAt(window, dialog::EventKind::mouseDown, dialog::MouseButton::right, 100, 100);
        EXPECT_TRUE(headless::mouseCaptured(window));
        EXPECT_EQ(headless::currentCursor(window), dialog::Cursor::move);
        mouseAt(window, dialog::EventKind::mouseMove, dialog::MouseButton::none, 105, 100);
        mouseAt(window, dialog::EventKind::mouseMove, dialog::MouseButton::none, 110, 90);
        // 10 to the right and 10 up: the square covers x 150-169, y 70-89.
        EXPECT_EQ(pixel(149, 75), kGrey);
        EXPECT_EQ(pixel(150, 70), kFrame0);
        EXPECT_EQ(pixel(169, 89), kFrame0);
        mouseAt(window, dialog::EventKind::mouseUp, dialog::MouseButton::right, 110, 90);
        EXPECT_FALSE(headless::mouseCaptured(window));
        EXPECT_EQ(headless::currentCursor(window), dialog::Cursor::arrow);
        mouseAt(window, dialog::EventKind::mouseMove, dialog::MouseButton::none, 0, 0);
        EXPECT_EQ(pixel(150, 70), kFrame0);  // moves after the drag change nothing

        headless::click(window, kResetView);
        EXPECT_EQ(pixel(140, 60), kFrame0);
        EXPECT_EQ(pixel(160, 80), kGrey);
    });
}

TEST_F(ViewerDialogTest, MiddleDragZoomsAboutWhereItStarted) {
    provideGl();
    run([this](Window& window) {
        pickBody(window, "Walker");
        headless::click(window, kStop);
        // From the picture's centre, 100 pixels up: the extent grows by half.
        mouseAt(window, dialog::EventKind::mouseDown, dialog::MouseButton::middle, 150, 150);
        EXPECT_EQ(headless::currentCursor(window), dialog::Cursor::verticalResize);
        mouseAt(window, dialog::EventKind::mouseMove, dialog::MouseButton::none, 150, 50);
        // The square, 2/3 as large, about the fixed centre: x 143-156, y 90-103.
        EXPECT_EQ(pixel(150, 97), kFrame0);
        EXPECT_EQ(pixel(150, 70), kGrey);
        EXPECT_EQ(pixel(158, 97), kGrey);
        mouseAt(window, dialog::EventKind::mouseUp, dialog::MouseButton::middle, 150, 50);
        EXPECT_FALSE(headless::mouseCaptured(window));
    });
}

TEST_F(ViewerDialogTest, TheWheelZoomsAboutThePointUnderTheMouse) {
    provideGl();
    run([this](Window& window) {
        headless::click(window, kStop);
        const dialog::Rect picture = dialog::controlRect(window, kPicture);
        headless::turnWheel(window, picture.x - 5, picture.y + 150, 5);  // beside the picture: nothing
        EXPECT_EQ(pixel(150, 70), kFrame0);
        // Five notches away from the user at the centre: twice as large, so the
        // square (x 140-159, y 60-79) now covers x 130-169, y -30 to 9.
        headless::turnWheel(window, picture.x + 150, picture.y + 150, 5);
        EXPECT_EQ(pixel(150, 70), kGrey);
        EXPECT_EQ(pixel(131, 5), kFrame0);
        EXPECT_EQ(pixel(168, 8), kFrame0);
        EXPECT_EQ(pixel(128, 5), kGrey);
        // Five towards the user: the extent grows by half, so 4/3 of the first
        // size: y 30-55.
        headless::turnWheel(window, picture.x + 150, picture.y + 150, -5);
        EXPECT_EQ(pixel(150, 40), kFrame0);
        EXPECT_EQ(pixel(150, 5), kGrey);
        EXPECT_EQ(pixel(150, 60), kGrey);
    });
}

TEST_F(ViewerDialogTest, DragsStartOnlyOnThePictureEdgesIncluded) {
    run([](Window& window) {
        const dialog::Rect picture = dialog::controlRect(window, kPicture);
        headless::mouse(window, dialog::EventKind::mouseDown, dialog::MouseButton::middle, picture.x - 1,
                        picture.y);
        EXPECT_FALSE(headless::mouseCaptured(window));
        headless::mouse(window, dialog::EventKind::mouseDown, dialog::MouseButton::left, picture.x + 5,
                        picture.y + 5);
        EXPECT_FALSE(headless::mouseCaptured(window));
        headless::mouse(window, dialog::EventKind::mouseDown, dialog::MouseButton::right,
                        picture.x + picture.width, picture.y + picture.height);
        EXPECT_TRUE(headless::mouseCaptured(window));
    });
}

TEST_F(ViewerDialogTest, BackgroundColourFromTheChooser) {
    provideGl();
    headless::answerColour(0x000000FFu);  // red
    headless::answerColour(std::nullopt);
    run([this](Window& window) {
        headless::click(window, kBackground);
        EXPECT_EQ(pixel(10, 10), (Rgb{255, 0, 0}));
        pickBody(window, "Walker");
        EXPECT_EQ(pixel(10, 10), (Rgb{255, 0, 0}));
        headless::click(window, kBackground);  // cancelled: unchanged
        EXPECT_EQ(pixel(10, 10), (Rgb{255, 0, 0}));
        EXPECT_EQ(pixel(150, 70), kFrame0);
    });
    ASSERT_EQ(headless::chooserRequests().size(), 2u);
    EXPECT_EQ(headless::chooserRequests()[0].kind, headless::ChooserKind::colour);
    EXPECT_TRUE(headless::chooserRequests()[0].owned);
    // Each time the chooser starts from the colour in use.
    EXPECT_EQ(headless::chooserRequests()[0].startColour, kDefaultBackground);
    EXPECT_EQ(headless::chooserRequests()[1].startColour, 0x000000FFu);
}

TEST_F(ViewerDialogTest, RepaintRedrawsOnlyWhenACharacterIsReady) {
    provideGl();
    run([this](Window& window) {
        headless::click(window, kKindMob);
        pickBody(window, "broken");  // nothing loaded: a repaint shows the background
        headless::paint(window, kPicture);
        EXPECT_EQ(dialog::text(window, kCounter), "");
        EXPECT_EQ(pixel(149, 50), kGrey);
        headless::click(window, kKindPc);
        headless::click(window, kStop);
        headless::scroll(window, kFrameBar, dialog::ScrollCode::lineRight);
        const int swaps = headless::glSwapCount(window, kPicture);
        headless::paint(window, kPicture);
        EXPECT_EQ(headless::glSwapCount(window, kPicture), swaps + 1);
        EXPECT_EQ(pixel(150, 70), kFrame1);
    });
}

}  // namespace

}  // namespace varnol
