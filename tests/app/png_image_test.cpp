// The PNG encoder of -X: what it writes decodes (here with libpng) to the
// very pixels it was given, and what it cannot write it refuses.
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/png_image.h"

namespace varnol {

namespace {

// The pixels of a PNG file in the given number of channels, empty when it
// does not decode or has another size.
std::vector<uint8_t> decoded(const std::vector<uint8_t>& file, int width, int height, int channels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    if (static_cast<int>(image.width) != width || static_cast<int>(image.height) != height) return {};
    if (((image.format & PNG_FORMAT_FLAG_ALPHA) != 0) != (channels == 4)) return {};
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

}  // namespace

// Odd sizes (rows whose length is no multiple of 4), every byte value, and
// a picture of one pixel.
TEST(PngImage, DecodesToThePixelsGiven) {
    struct Case {
        int width, height, channels;
    };
    for (const Case c : {Case{7, 5, 3}, Case{7, 5, 4}, Case{300, 300, 3}, Case{1, 1, 4}, Case{1, 9, 3}}) {
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height * c.channels);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 5);
        std::vector<uint8_t> file;
        ASSERT_TRUE(encodePng(pixels.data(), c.width, c.height, c.channels, file))
            << c.width << " x " << c.height << " x " << c.channels;
        EXPECT_EQ(decoded(file, c.width, c.height, c.channels), pixels)
            << c.width << " x " << c.height << " x " << c.channels;
    }
}

// An empty picture, a channel count other than 3 or 4, and one whose
// filtered rows would not fit the writer's counters (never read: the pixel
// given is a single one) give no file.
TEST(PngImage, RefusesWhatItCannotWrite) {
    struct Case {
        int width, height, channels;
    };
    const uint8_t pixel[4] = {1, 2, 3, 4};
    for (const Case c : {Case{0, 5, 3}, Case{5, 0, 4}, Case{-1, 5, 3}, Case{2, 2, 2}, Case{2, 2, 1},
                         Case{30000, 30000, 4}, Case{65535, 10000, 4}}) {
        std::vector<uint8_t> file{9, 9};
        EXPECT_FALSE(encodePng(pixel, c.width, c.height, c.channels, file))
            << c.width << " x " << c.height << " x " << c.channels;
        EXPECT_TRUE(file.empty());
    }
}

}  // namespace varnol
