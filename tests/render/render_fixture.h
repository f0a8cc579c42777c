// A 300 x 300 offscreen GL context for the renderer tests, and sprites built
// from small hand-made SPR and ACT files.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sprites/act_fixture.h"
#include "media/offscreen_gl.h"
#include "viewer/act_sprite.h"
#include "sprites/spr_fixture.h"
#include "viewer/sprite_renderer.h"

namespace varnol {

using Rgb = std::array<uint8_t, 3>;

// Palette indices of the test colours.
enum TestColour : uint8_t { kRed = 1, kGreen = 2, kBlue = 3, kWhite = 4, kYellow = 5 };

constexpr Rgb kRedRgb{255, 0, 0};
constexpr Rgb kGreenRgb{0, 255, 0};
constexpr Rgb kBlueRgb{0, 0, 255};
constexpr Rgb kWhiteRgb{255, 255, 255};
constexpr Rgb kYellowRgb{255, 255, 0};
constexpr Rgb kGreyRgb{192, 192, 192};  // the default background

// An SPR file whose palette holds the test colours.
inline SprFixture colourSpr() {
    SprFixture spr;
    spr.palette[kRed] = {255, 0, 0, 0};
    spr.palette[kGreen] = {0, 255, 0, 0};
    spr.palette[kBlue] = {0, 0, 255, 0};
    spr.palette[kWhite] = {255, 255, 255, 0};
    spr.palette[kYellow] = {255, 255, 0, 0};
    return spr;
}

inline SprFixtureFrame solidFrame(uint16_t width, uint16_t height, uint8_t colour) {
    return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, colour)};
}

// A frame of vertical stripes: column x has colour columns[x].
inline SprFixtureFrame stripedFrame(uint16_t height, const std::vector<uint8_t>& columns) {
    SprFixtureFrame frame{static_cast<uint16_t>(columns.size()), height, {}};
    for (uint16_t y = 0; y < height; ++y) frame.data.insert(frame.data.end(), columns.begin(), columns.end());
    return frame;
}

inline FixtureLayer layerOf(int32_t sprite, int32_t x = 0, int32_t y = 0) {
    FixtureLayer layer;
    layer.sprite = sprite;
    layer.x = x;
    layer.y = y;
    return layer;
}

inline std::unique_ptr<ActSprite> spriteOf(const FixtureAct& act, const SprFixture& spr) {
    const std::vector<uint8_t> actBytes = buildAct(act);
    const std::vector<uint8_t> sprBytes = buildSpr(spr);
    return makeActSprite(actBytes.data(), actBytes.size(), sprBytes.data(), sprBytes.size());
}

// An animation of one action with one frame per entry of `frames`.
inline FixtureAct oneAction(const std::vector<FixtureFrame>& frames, uint16_t version = 0x204) {
    FixtureAct act;
    act.version = version;
    act.actions.push_back({frames, 4.0f});
    return act;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        gl_ = platform::OffscreenGl::create(kPictureSize, kPictureSize);
        ASSERT_NE(gl_, nullptr) << "no offscreen GL context";
        renderer_.beginPicture(kDefaultBackground);
        renderer_.applyCamera(ViewCamera{});
    }

    // The colour of the pixel x from the left, y from the bottom.
    Rgb pixel(int x, int y) {
        if (pixels_.empty()) pixels_ = gl_->readPixels();
        const size_t at = (static_cast<size_t>(y) * kPictureSize + x) * 4;
        return {pixels_[at], pixels_[at + 1], pixels_[at + 2]};
    }
    // Forget the last read-back (after drawing more).
    void drawAgain() { pixels_.clear(); }

    std::unique_ptr<platform::OffscreenGl> gl_;
    SpriteRenderer renderer_;
    std::vector<uint8_t> pixels_;
};

}  // namespace varnol
