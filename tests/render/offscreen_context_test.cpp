// The off-screen GL context the export draws into (Mesa's on Linux, WGL on a
// bitmap on Windows): no context for an empty picture, and a picture read
// back whole, its rows bottom first, each pixel red, green, blue, alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "media/offscreen_gl.h"
#include "media/opengl.h"

namespace varnol {

TEST(OffscreenContext, NoneForAnEmptyPicture) {
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {-1, 10}, {10, -5}}) {
        EXPECT_EQ(platform::OffscreenGl::create(width, height), nullptr) << width << " x " << height;
    }
}

// A picture wider than high, so that rows and columns cannot be confused:
// red below, blue above, and one green pixel at the bottom right.
TEST(OffscreenContext, ReadsTheRowsBackBottomFirst) {
    constexpr int kWidth = 7;
    constexpr int kHeight = 4;
    const std::unique_ptr<platform::OffscreenGl> gl = platform::OffscreenGl::create(kWidth, kHeight);
    ASSERT_NE(gl, nullptr) << "no offscreen GL context";
    EXPECT_EQ(gl->width(), kWidth);
    EXPECT_EQ(gl->height(), kHeight);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_SCISSOR_TEST);
    const auto fill = [](int x, int y, int width, int height, float red, float green, float blue) {
        glScissor(x, y, width, height);
        glClearColor(red, green, blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    fill(0, 0, kWidth, 1, 1.0f, 0.0f, 0.0f);
    fill(0, 1, kWidth, kHeight - 1, 0.0f, 0.0f, 1.0f);
    fill(kWidth - 1, 0, 1, 1, 0.0f, 1.0f, 0.0f);
    glDisable(GL_SCISSOR_TEST);

    const std::vector<uint8_t> pixels = gl->readPixels();
    ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* pixel = pixels.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
            const std::vector<uint8_t> rgb(pixel, pixel + 3);
            const std::vector<uint8_t> expected = y > 0             ? std::vector<uint8_t>{0, 0, 255}
                                                  : x == kWidth - 1 ? std::vector<uint8_t>{0, 255, 0}
                                                                    : std::vector<uint8_t>{255, 0, 0};
            EXPECT_EQ(rgb, expected) << "pixel " << x << ", " << y;
        }
    }
}

}  // namespace varnol
