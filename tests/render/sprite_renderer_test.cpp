/*
 * Checks the renderer at two levels: textureSide and imageQuad as plain arithmetic, then drawImage
 * and the camera by the pixels they leave in the fixture's 300 x 300 picture. A drawing test
 * builds a sprite in memory, draws its image frames by index, so that the animation can stay
 * empty, and compares single pixels, with y counted from the bottom. The first call of pixel()
 * reads the whole picture back and keeps it, so drawing has to be finished by then, or drawAgain()
 * called before the next look. SetUp gives each such test a fresh context, the default background
 * and the default camera.
 */
#include "viewer/sprite_renderer.h"

#include <gtest/gtest.h>

#include "media/opengl.h"
#include "render_fixture.h"

namespace varnol {

namespace {

// The pairs sit on both sides of each step: 64 still fits a side of 64, while 65 needs 128. Below
// the range the side stays at 64, and above it at 1024, so a frame of 5000 pixels gets a texture
// smaller than itself.
TEST(TextureSide, SmallestPowerOfTwoFrom64UpTo1024) {
    const struct {
        int pixels;
        int side;
    } cases[] = {{1, 64},    {20, 64},   {64, 64},   {65, 128},   {128, 128},   {129, 256},
                 {256, 256}, {257, 512}, {512, 512}, {513, 1024}, {600, 1024}, {5000, 1024}};
    for (const auto& c : cases) EXPECT_EQ(textureSide(c.pixels), c.side) << c.pixels;
}

// The quad covers the whole texture, not just the image, so its far edge lies one texture side
// away: for width 10 the left edge is -(10 - 10 / 2) = -5 and the right one -5 + 64 = 59.
// Mirrored, the texture starts at 10 / 2 + 1 = 6 and runs the other way to 6 - 64 = -58. The
// halves are integer divisions, which is why odd and even widths differ.
TEST(ImageQuadGeometry, CornersAroundTheCentrePixel) {
    struct Case {
        int width;
        bool mirror;
        float left;
        float right;
    };
    // The side where the texture's left edge lies, and the opposite side.
    const Case cases[] = {
        {10, false, -5.0f, 59.0f},  // the image spans -5 to +5
        {10, true, 6.0f, -58.0f},   // the image spans +6 to -4
        {1, false, -1.0f, 63.0f},   // -1 to 0
        {1, true, 1.0f, -63.0f},    // +1 to 0
        {9, false, -5.0f, 59.0f},   // -5 to +4
        {9, true, 5.0f, -59.0f},    // +5 to -4, the exact mirror
    };
    for (const Case& c : cases) {
        // A new placement for each case keeps the position at 0 and the scale at 1, so the corners
        // can be compared directly with the offsets in the table.
        ImagePlacement placement;
        placement.mirror = c.mirror;
        const ImageQuad quad = imageQuad(c.width, 20, placement);
        EXPECT_FLOAT_EQ(quad.x[0], c.left) << c.width << (c.mirror ? " mirrored" : "");
        EXPECT_FLOAT_EQ(quad.x[1], c.right) << c.width << (c.mirror ? " mirrored" : "");
        // The height of 20 puts the upper edge at +10. The lower edge is a full texture side of 64
        // further down, at -54, as the image fills only the top 20 rows of the quad.
        EXPECT_FLOAT_EQ(quad.y[2], 10.0f);
        EXPECT_FLOAT_EQ(quad.y[0], 10.0f - 64.0f);
    }
}

// Offsets are scaled first and the position is added afterwards, so scaling leaves the centre
// pixel's place alone. Here the left offset is 65 - 32 = 33, doubled to 66, which gives 34; the
// right edge follows at 34 + 2 * 128 = 290. Upwards, half of 10 gives 55, and half of the 64
// texture rows below that gives 23.
TEST(ImageQuadGeometry, ScaleAndPositionApplyToEveryCorner) {
    ImagePlacement placement;
    placement.x = 100.0f;
    placement.y = 50.0f;
    placement.xScale = 2.0f;
    placement.yScale = 0.5f;
    const ImageQuad quad = imageQuad(65, 20, placement);  // a 128 x 64 texture
    EXPECT_FLOAT_EQ(quad.x[0], 100.0f - 2.0f * 33.0f);
    EXPECT_FLOAT_EQ(quad.x[1], 100.0f - 66.0f + 256.0f);
    EXPECT_FLOAT_EQ(quad.y[2], 50.0f + 5.0f);
    EXPECT_FLOAT_EQ(quad.y[0], 50.0f + 5.0f - 32.0f);
}

// Width and height are rounded up separately: 65 x 20 becomes 128 x 64, and 600 x 3 becomes 1024 x
// 64, with the height raised to the smallest side.
TEST_F(RenderTest, TexturesHaveThePowerOfTwoSizeOfTheFrame) {
    SprFixture spr = colourSpr();
    spr.indexed.push_back(solidFrame(65, 20, kRed));
    spr.indexed.push_back(solidFrame(600, 3, kRed));
    const auto sprite = spriteOf(oneAction({}), spr);
    const struct {
        int frame;
        int width;
        int height;
    } cases[] = {{0, 128, 64}, {1, 1024, 64}};
    for (const auto& c : cases) {
        renderer_.drawImage(*sprite, c.frame, ImagePlacement{});
        GLint width = 0;
        GLint height = 0;
        // The query answers for the texture bound at the moment, so the test relies on drawImage
        // leaving the drawn frame's texture bound. Unbinding it there would make these sizes wrong
        // without any fault in the upload.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, c.width) << "frame " << c.frame;
        EXPECT_EQ(height, c.height) << "frame " << c.frame;
    }
}

// Three marked columns, the first, the middle and the last, show both the place and the scale: if
// the texture's 128 columns were squeezed into the frame's 65, they would land elsewhere.
TEST_F(RenderTest, FrameLandsUnstretchedWithItsCentrePixelOnThePosition) {
    // 65 columns in a 128-wide texture: every column must stay one pixel wide.
    std::vector<uint8_t> columns(65, kGreen);
    columns[0] = kRed;
    columns[32] = kBlue;  // the centre column
    columns[64] = kYellow;
    SprFixture spr = colourSpr();
    spr.indexed.push_back(stripedFrame(20, columns));
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 150.0f;
    placement.y = 150.0f;
    renderer_.drawImage(*sprite, 0, placement);
    // Left edge at 150 - (65 - 32) = 117; the centre column covers 149 to 150.
    EXPECT_EQ(pixel(116, 150), kGreyRgb);
    EXPECT_EQ(pixel(117, 150), kRedRgb);
    EXPECT_EQ(pixel(149, 150), kBlueRgb);
    // The last column is 117 + 64 = 181, so 182 is background again. The unused part of the
    // texture to its right must leave no trace.
    EXPECT_EQ(pixel(181, 150), kYellowRgb);
    EXPECT_EQ(pixel(182, 150), kGreyRgb);
    // Rows: top at 150 + 10, twenty rows down to 140.
    EXPECT_EQ(pixel(130, 159), kGreenRgb);
    // Pixel row 159 covers 159 to 160, which makes 160 the first row above the frame. Column 130
    // is plain green, so the marked columns do not disturb the check of the rows.
    EXPECT_EQ(pixel(130, 160), kGreyRgb);
    EXPECT_EQ(pixel(130, 140), kGreenRgb);
    EXPECT_EQ(pixel(130, 139), kGreyRgb);
}

// The narrowest frame shows the rounding best: its only column lies left of the position when
// drawn plainly and right of it when mirrored. Both are drawn before the first read-back, at
// different heights, so that one picture serves for both.
TEST_F(RenderTest, OnePixelWideFrameMirroredAndNot) {
    SprFixture spr = colourSpr();
    spr.indexed.push_back(solidFrame(1, 1, kRed));
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 100.0f;
    placement.y = 100.0f;
    renderer_.drawImage(*sprite, 0, placement);  // x 99 to 100
    placement.y = 200.0f;
    placement.mirror = true;
    renderer_.drawImage(*sprite, 0, placement);  // x 101 to 100
    EXPECT_EQ(pixel(98, 100), kGreyRgb);
    EXPECT_EQ(pixel(99, 100), kRedRgb);
    EXPECT_EQ(pixel(100, 100), kGreyRgb);
    EXPECT_EQ(pixel(99, 200), kGreyRgb);
    EXPECT_EQ(pixel(100, 200), kRedRgb);
    EXPECT_EQ(pixel(101, 200), kGreyRgb);
}

// An even width cannot mirror exactly about the centre pixel: the frame moves one pixel to the
// right, from 95-104 to 96-105. The checks therefore look at both ends and at the colour change in
// each drawing.
TEST_F(RenderTest, MirroredFrameShowsItsColumnsReversed) {
    SprFixture spr = colourSpr();
    spr.indexed.push_back(stripedFrame(4, {kRed, kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue, kBlue}));
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 100.0f;
    placement.y = 100.0f;
    renderer_.drawImage(*sprite, 0, placement);  // -5 to +5: red 95-99, blue 100-104
    placement.y = 200.0f;
    placement.mirror = true;
    renderer_.drawImage(*sprite, 0, placement);  // +6 to -4: blue 96-100, red 101-105
    EXPECT_EQ(pixel(94, 99), kGreyRgb);
    EXPECT_EQ(pixel(95, 99), kRedRgb);
    EXPECT_EQ(pixel(99, 99), kRedRgb);
    EXPECT_EQ(pixel(100, 99), kBlueRgb);
    EXPECT_EQ(pixel(104, 99), kBlueRgb);
    EXPECT_EQ(pixel(105, 99), kGreyRgb);

    EXPECT_EQ(pixel(95, 199), kGreyRgb);
    EXPECT_EQ(pixel(96, 199), kBlueRgb);
    EXPECT_EQ(pixel(100, 199), kBlueRgb);
    EXPECT_EQ(pixel(101, 199), kRedRgb);
    EXPECT_EQ(pixel(105, 199), kRedRgb);
    EXPECT_EQ(pixel(106, 199), kGreyRgb);
}

TEST_F(RenderTest, RotationOf90TurnsAQuarterClockwiseAboutThePosition) {
    // 4 x 2, red in the top-left corner: it spans x -2 to 2, y -1 to 1.
    SprFixture spr = colourSpr();
    // The frame's pixels are listed from the top row down, so the first entry is the top-left
    // corner. A single odd pixel is enough to tell a clockwise turn from an anticlockwise one.
    spr.indexed.push_back({4, 2, {kRed, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen}});
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 100.0f;
    placement.y = 100.0f;
    placement.rotation = 90;
    renderer_.drawImage(*sprite, 0, placement);
    // Turned clockwise the frame stands 2 wide (x 99 to 101) and 4 high
    // (y 98 to 102); its top-left corner is now the top-right one.
    EXPECT_EQ(pixel(100, 101), kRedRgb);
    // A clockwise quarter turn takes an offset (x, y) to (y, -x). The red corner at (-2, 1) goes
    // to (1, 2), that is to 101, 102, and the pixel inside that corner is 100, 101.
    EXPECT_EQ(pixel(99, 101), kGreenRgb);
    EXPECT_EQ(pixel(100, 98), kGreenRgb);
    EXPECT_EQ(pixel(99, 98), kGreenRgb);
    EXPECT_EQ(pixel(98, 100), kGreyRgb);
    EXPECT_EQ(pixel(101, 100), kGreyRgb);
    EXPECT_EQ(pixel(100, 102), kGreyRgb);
    EXPECT_EQ(pixel(100, 97), kGreyRgb);
}

// The frame is white, so the colour drawn is the layer's own, and what is left to check is the mix
// with the background.
TEST_F(RenderTest, LayerColourMultipliesAndAlphaBlendsOverTheBackground) {
    SprFixture spr = colourSpr();
    spr.indexed.push_back(solidFrame(4, 4, kWhite));
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 100.0f;
    placement.y = 100.0f;
    placement.colour = {255, 0, 0, 128};
    renderer_.drawImage(*sprite, 0, placement);
    const Rgb blended = pixel(99, 99);
    // Half of red (255, 0, 0) over half of the grey (192).
    EXPECT_NEAR(blended[0], 223, 2);
    // Green and blue get nothing from the layer, so only the background's share remains: 192 * (1
    // - 128 / 255) is about 95.6. The tolerance of 2 leaves room for rounding in the blending.
    EXPECT_NEAR(blended[1], 96, 2);
    EXPECT_NEAR(blended[2], 96, 2);
}

TEST_F(RenderTest, DefaultCameraShowsWorldUnitsAsPixels) {
    SprFixture spr = colourSpr();
    spr.indexed.push_back(solidFrame(1, 1, kRed));
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 151.0f;  // a 1 x 1 frame covers x 150 to 151, y 50 to 51
    placement.y = 50.0f;
    renderer_.drawImage(*sprite, 0, placement);
    // One red pixel with background on all four sides shows that a world unit is exactly one
    // picture pixel and that the world's origin is the bottom-left corner.
    EXPECT_EQ(pixel(150, 50), kRedRgb);
    EXPECT_EQ(pixel(149, 50), kGreyRgb);
    EXPECT_EQ(pixel(151, 50), kGreyRgb);
    EXPECT_EQ(pixel(150, 51), kGreyRgb);
    EXPECT_EQ(pixel(150, 49), kGreyRgb);
}

TEST_F(RenderTest, FrameWiderThanTheLargestTextureIsDrawnScaledIntoIt) {
    // 2000 pixels: red 0-999, blue 1000-1999, resampled into 1024 texels;
    // drawn at a tenth it is 200 pixels wide, centred on 150.
    std::vector<uint8_t> columns(2000, kRed);
    // The change of colour at column 1000 falls on texel 1000 * 1024 / 2000 = 512, the middle of
    // the texture, and so on the position itself.
    std::fill(columns.begin() + 1000, columns.end(), kBlue);
    SprFixture spr = colourSpr();
    spr.indexed.push_back(stripedFrame(10, columns));
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 150.0f;
    placement.y = 150.0f;
    placement.xScale = 0.1f;
    renderer_.drawImage(*sprite, 0, placement);
    // The frame spans 150 - 0.1 * 1000 = 50 to 250. Pixels right at the edges and at the colour
    // change are left out, since resampling may mix neighbouring columns there. Only the width is
    // scaled, so row 147 lies within the ten rows from 145 to 155.
    EXPECT_EQ(pixel(49, 147), kGreyRgb);
    EXPECT_EQ(pixel(51, 147), kRedRgb);
    EXPECT_EQ(pixel(148, 147), kRedRgb);
    EXPECT_EQ(pixel(151, 147), kBlueRgb);
    EXPECT_EQ(pixel(248, 147), kBlueRgb);
    EXPECT_EQ(pixel(251, 147), kGreyRgb);
}

TEST_F(RenderTest, EachFrameIsUploadedOnceUntilItsSpriteIsDropped) {
    SprFixture spr = colourSpr();
    spr.indexed.push_back(solidFrame(3, 3, kRed));
    spr.indexed.push_back(solidFrame(3, 3, kBlue));
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 100.0f;
    placement.y = 100.0f;
    renderer_.drawImage(*sprite, 0, placement);
    renderer_.drawImage(*sprite, 1, placement);
    renderer_.drawImage(*sprite, 0, placement);
    // Three draws of two frames make two uploads. The last draw is frame 0 again, so the red pixel
    // below also shows that the kept texture is the right one.
    EXPECT_EQ(renderer_.uploadCount(), 2u);
    EXPECT_EQ(pixel(99, 99), kRedRgb);

    // Naming the sprite's own serial keeps its textures, so drawing frame 1 again uploads nothing.
    renderer_.keepOnlySprites({sprite->serial});
    renderer_.drawImage(*sprite, 1, placement);
    EXPECT_EQ(renderer_.uploadCount(), 2u);

    // A new sprite, even with the same content, gets its own textures.
    const auto other = spriteOf(oneAction({}), spr);
    renderer_.keepOnlySprites({other->serial});
    renderer_.drawImage(*other, 1, placement);
    // The count is a running total: dropping the first sprite's textures does not lower it, and
    // the new sprite's frame raises it from 2 to 3.
    EXPECT_EQ(renderer_.uploadCount(), 3u);
    // The red pixel was read before the last draws, so without this call the old picture would be
    // compared.
    drawAgain();
    EXPECT_EQ(pixel(99, 99), kBlueRgb);
}

TEST_F(RenderTest, CameraZoomAboutTheDragStartKeepsThatPointInPlace) {
    SprFixture spr = colourSpr();
    spr.indexed.push_back(solidFrame(1, 1, kRed));
    const auto sprite = spriteOf(oneAction({}), spr);
    ImagePlacement placement;
    placement.x = 61.0f;  // world 60 to 61 by 200 to 201
    placement.y = 200.0f;

    // The drag starts on that point: 60 from the left, 99 from the top.
    ViewCamera camera;
    DragState drag;
    // The drag start is measured from the top while the world counts upwards: 99 from the top is
    // 300 - 99 = 201, the upper edge of the square.
    drag.startX = 60;
    drag.startY = 99;
    drag.previousY = 500;
    drag.currentY = 640;  // 140 pixels down: zoom in to 22.5
    zoomView(camera, drag);
    EXPECT_FLOAT_EQ(camera.halfExtent, 22.5f);
    // The picture is begun anew and the changed camera applied before drawing, as zoomView only
    // alters the camera object and the drawing uses what applyCamera was last given.
    renderer_.beginPicture(kDefaultBackground);
    renderer_.applyCamera(camera);
    renderer_.drawImage(*sprite, 0, placement);
    // The square keeps its top-left corner on the drag start (x 60, y 201
    // from the bottom) and grows 10/3 times: x 60 to 63.3, y 197.7 to 201.
    EXPECT_EQ(pixel(60, 200), kRedRgb);
    // A pixel is covered when its centre is: 62.5 and 198.5 lie inside the enlarged square, while
    // 63.5 lies beyond 63.3 and 197.5 below 197.7.
    EXPECT_EQ(pixel(62, 198), kRedRgb);
    EXPECT_EQ(pixel(59, 200), kGreyRgb);
    EXPECT_EQ(pixel(60, 201), kGreyRgb);
    EXPECT_EQ(pixel(63, 200), kGreyRgb);
    EXPECT_EQ(pixel(62, 197), kGreyRgb);
}

}  // namespace

}  // namespace varnol
