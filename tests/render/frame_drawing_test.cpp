// ACT frames drawn layer by layer, and whole characters drawn part by part.
#include <gtest/gtest.h>

#include "archive/archive_set.h"
#include "render_fixture.h"
#include "viewer/character_scene.h"

namespace varnol {

namespace {

// Four 4 x 4 frames in the test colours: red, green, blue, yellow.
SprFixture fourColours() {
    SprFixture spr = colourSpr();
    for (uint8_t colour : {kRed, kGreen, kBlue, kYellow}) spr.indexed.push_back(solidFrame(4, 4, colour));
    return spr;
}

TEST_F(RenderTest, LayersAreDrawnInFileOrderAtOriginPlusOffsetWithYDown) {
    FixtureFrame frame;
    frame.layers = {layerOf(0, 0, 0), layerOf(1, 2, 0), layerOf(-1, 0, 0), layerOf(2, 0, -10)};
    const auto sprite = spriteOf(oneAction({frame}), fourColours());
    renderer_.drawFrame(*sprite, 100.0f, 100.0f, 0, 0);
    // Red at 98-101, green over it from 100; the empty layer draws nothing;
    // blue 10 pixels up (a negative y is upwards).
    EXPECT_EQ(pixel(98, 99), kRedRgb);
    EXPECT_EQ(pixel(99, 99), kRedRgb);
    EXPECT_EQ(pixel(100, 99), kGreenRgb);
    EXPECT_EQ(pixel(103, 99), kGreenRgb);
    EXPECT_EQ(pixel(99, 109), kBlueRgb);
    EXPECT_EQ(pixel(99, 104), kGreyRgb);
}

TEST_F(RenderTest, SpriteTypeOneNamesTheRgbaFramesAfterTheIndexedOnes) {
    SprFixture spr = fourColours();
    // A 1 x 1 RGBA frame: alpha, blue, green, red.
    spr.rgba.push_back({1, 1, {0xFF, 0xFF, 0x00, 0x00}});
    FixtureLayer layer = layerOf(0);
    layer.type = 1;
    FixtureFrame frame;
    frame.layers = {layer};
    const auto sprite = spriteOf(oneAction({frame}), spr);
    renderer_.drawFrame(*sprite, 151.0f, 150.0f, 0, 0);
    EXPECT_EQ(pixel(150, 150), kBlueRgb);
    EXPECT_EQ(pixel(149, 150), kGreyRgb);
}

TEST_F(RenderTest, Version205CorrectsThePositionByTheAuthoredSize) {
    FixtureLayer layer = layerOf(0);
    layer.width = 2;   // authored for a 2 x 6 frame, drawn on a 4 x 4 one:
    layer.height = 6;  // x + (4 - 2), y - (6 - 4) upwards
    FixtureFrame frame;
    frame.layers = {layer};
    const auto sprite = spriteOf(oneAction({frame}, 0x205), fourColours());
    renderer_.drawFrame(*sprite, 100.0f, 100.0f, 0, 0);
    // Unmoved the frame would cover 98-101 x 98-101; moved: 100-103 x 100-103.
    EXPECT_EQ(pixel(99, 99), kGreyRgb);
    EXPECT_EQ(pixel(100, 100), kRedRgb);
    EXPECT_EQ(pixel(103, 103), kRedRgb);
    EXPECT_EQ(pixel(104, 103), kGreyRgb);
}

TEST_F(RenderTest, FrameAtAnchorPutsTheAnchorOnThePoint) {
    FixtureFrame frame;
    frame.layers = {layerOf(0)};
    frame.anchorCount = 1;
    frame.anchor = {0, 10, -20, 0};  // x 10, y 20 up
    const auto sprite = spriteOf(oneAction({frame}), fourColours());
    renderer_.drawFrameAtAnchor(*sprite, 100.0f, 100.0f, 0, 0);
    // Origin (100 - 10, 100 - 20): the frame covers 88-91 x 78-81.
    EXPECT_EQ(pixel(88, 78), kRedRgb);
    EXPECT_EQ(pixel(91, 81), kRedRgb);
    EXPECT_EQ(pixel(92, 81), kGreyRgb);
    EXPECT_EQ(pixel(99, 99), kGreyRgb);
}

// A character of 8-direction actions whose parts are plain coloured squares
// at the origin, so the colour on top tells which part was drawn last.
class CharacterDrawingTest : public RenderTest {
protected:
    CharacterScene scene_{archives_, [](const std::string& key) { return key; }};

    // An ACT of 8 actions, each with `frames` frames; frame f of every action
    // shows SPR frame sprites[f].
    static FixtureAct squares(const std::vector<int32_t>& sprites, ActAnchor anchor = {}) {
        FixtureAct act;
        for (int a = 0; a < 8; ++a) {
            FixtureAction action;
            for (int32_t number : sprites) {
                FixtureFrame frame;
                frame.layers = {layerOf(number, 0, -20)};
                frame.anchorCount = 1;
                frame.anchor = {0, anchor.x, anchor.y, 0};
                action.frames.push_back(frame);
            }
            act.actions.push_back(action);
        }
        return act;
    }

    Rgb drawn() {
        renderScene(renderer_, scene_);
        drawAgain();
        // The squares' centre, 20 above the character's origin (150, 50).
        return pixel(150, 70);
    }

    ArchiveSet archives_;
};

TEST_F(CharacterDrawingTest, ShieldIsBehindTheBodyFacingLeftOrAwayAndInFrontOtherwise) {
    scene_.slots[kBodySlot] = spriteOf(squares({0}), fourColours());
    scene_.slots[kShieldSlot] = spriteOf(squares({2}), fourColours());
    for (int direction = 0; direction < 8; ++direction) {
        scene_.direction = direction;
        scene_.action = direction;
        const bool behind = direction >= 2 && direction <= 5;
        EXPECT_EQ(drawn(), behind ? kRedRgb : kBlueRgb) << "direction " << direction;
    }
}

TEST_F(CharacterDrawingTest, WeaponShowsItsLastFrameOnceTheBodyHasMore) {
    scene_.slots[kBodySlot] = spriteOf(squares({3, 3, 3, 3, 3, 3, 3, 3}), fourColours());
    scene_.slots[kWeaponSlot] = spriteOf(squares({0, 1, 2}), fourColours());
    const Rgb expected[] = {kRedRgb, kGreenRgb, kBlueRgb, kBlueRgb, kBlueRgb};
    for (int frame = 0; frame < 5; ++frame) {
        scene_.frame = frame;
        EXPECT_EQ(drawn(), expected[frame]) << "frame " << frame;
    }
}

TEST_F(CharacterDrawingTest, HeadMeetsTheBodyAtTheBodyFramesAnchor) {
    // The body's anchor is 30 up and 5 right of its origin; the head's own
    // anchor is its square's centre (20 up): the head lands 30 + 20 - 20 up.
    scene_.slots[kBodySlot] = spriteOf(squares({0}, {0, 5, -30, 0}), fourColours());
    scene_.slots[kHeadSlot] = spriteOf(squares({1}, {0, 0, -20, 0}), fourColours());
    renderScene(renderer_, scene_);
    EXPECT_EQ(pixel(150, 70), kRedRgb);   // the body's square
    EXPECT_EQ(pixel(155, 80), kGreenRgb);  // the head's square, centred on (155, 80)
    EXPECT_EQ(pixel(158, 80), kGreyRgb);
}

TEST_F(CharacterDrawingTest, PartWithoutTheActionIsNotDrawn) {
    FixtureAct shortAct = squares({1});
    shortAct.actions.resize(2);
    scene_.slots[kBodySlot] = spriteOf(squares({0}), fourColours());
    scene_.slots[kWeaponSlot] = spriteOf(shortAct, fourColours());
    scene_.action = 1;
    EXPECT_EQ(drawn(), kGreenRgb);
    scene_.action = 5;
    EXPECT_EQ(drawn(), kRedRgb);
}

}  // namespace

}  // namespace varnol
