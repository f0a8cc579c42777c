/*
 * Decodes SPR images built in memory by buildSpr and compares the pixels with what the fixture put
 * in. Indexed frames go through expectIndices, which looks up each palette index with
 * paletteColour, while RGBA frames are compared byte by byte through pixelAt. Version 0x201 holds
 * run-length data and gets a table of its own for the edge cases of runs. The last tests patch or
 * cut valid images and expect decodeSpr to return false, and where they look at the image, to find
 * it empty.
 */
#include "sprites/spr_image.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "spr_fixture.h"

namespace varnol {

namespace {

// Decoded pixels are four bytes, red first, in rows from the top. In a frame 2 wide, pixel (1, 1)
// starts at (1 * 2 + 1) * 4 = 12.
std::array<uint8_t, 4> pixelAt(const SprFrame& frame, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * frame.width + x) * 4;
    return {frame.pixels[at], frame.pixels[at + 1], frame.pixels[at + 2], frame.pixels[at + 3]};
}

// Compares a decoded indexed frame with the palette indices it should show.
void expectIndices(const SprFrame& frame, int width, int height, const std::vector<uint8_t>& indices) {
    // These checks keep the loop below inside both arrays. A failed ASSERT leaves only this
    // helper, so the calling test carries on.
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    ASSERT_EQ(frame.pixels.size(), indices.size() * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(pixelAt(frame, x, y), paletteColour(indices[y * width + x]))
                << "pixel " << x << "," << y;
        }
    }
}

// 0x102 and 0x300 must be read as plain frames too. Only 0x101 has no RGBA count in its header,
// which shifts the first frame two bytes forward.
TEST(SprPlain, IndexedFramesOfTheUncompressedVersions) {
    for (uint16_t version : {0x101, 0x200, 0x102, 0x300}) {
        SprFixture spr;
        spr.version = version;
        spr.palette[0] = {9, 9, 9, 9};  // visible, yet index 0 stays transparent
        spr.indexed.push_back({2, 2, {0, 1, 200, 255}});
        spr.indexed.push_back({3, 1, {4, 0, 5}});
        const std::vector<uint8_t> file = buildSpr(spr);
        SprImage image;
        ASSERT_TRUE(decodeSpr(file.data(), file.size(), image)) << std::hex << version;
        EXPECT_EQ(image.indexedCount, 2);
        EXPECT_EQ(image.rgbaCount, 0);
        ASSERT_EQ(image.frameCount(), 2);
        expectIndices(image.frames[0], 2, 2, {0, 1, 200, 255});
        expectIndices(image.frames[1], 3, 1, {4, 0, 5});
        // Entry 1 is stored as 01 02 03 5A, so red ends up in the lowest byte of the palette
        // value.
        EXPECT_EQ(image.palette[1], 0x5A030201u);  // fourth byte kept in the palette only
    }
}

TEST(SprRgba, OnePixelFrameSwapsItsChannelOrder) {
    SprFixture spr;
    spr.rgba.push_back({1, 1, {0x80, 0x10, 0x20, 0x30}});
    const std::vector<uint8_t> file = buildSpr(spr);
    SprImage image;
    ASSERT_TRUE(decodeSpr(file.data(), file.size(), image));
    ASSERT_EQ(image.frameCount(), 1);
    EXPECT_EQ(pixelAt(image.frames[0], 0, 0), (std::array<uint8_t, 4>{0x30, 0x20, 0x10, 0x80}));
}

TEST(SprRgba, RowsAreStoredBottomToTop) {
    SprFixture spr;
    // 2 x 2, stored bottom row first; each pixel a, b, g, r.
    spr.rgba.push_back({2, 2, {0x01, 0, 0, 0xB0, 0x02, 0, 0, 0xB1,    // bottom row
                               0x03, 0, 0, 0xA0, 0x04, 0, 0, 0xA1}});  // top row
    const std::vector<uint8_t> file = buildSpr(spr);
    SprImage image;
    ASSERT_TRUE(decodeSpr(file.data(), file.size(), image));
    const SprFrame& frame = image.frames[0];
    EXPECT_EQ(pixelAt(frame, 0, 0), (std::array<uint8_t, 4>{0xA0, 0, 0, 0x03}));
    EXPECT_EQ(pixelAt(frame, 1, 0), (std::array<uint8_t, 4>{0xA1, 0, 0, 0x04}));
    EXPECT_EQ(pixelAt(frame, 0, 1), (std::array<uint8_t, 4>{0xB0, 0, 0, 0x01}));
    EXPECT_EQ(pixelAt(frame, 1, 1), (std::array<uint8_t, 4>{0xB1, 0, 0, 0x02}));
}

TEST(SprNumbering, RgbaFramesFollowTheIndexedOnes) {
    SprFixture spr;
    spr.indexed.push_back({1, 1, {7}});
    spr.indexed.push_back({1, 1, {8}});
    spr.rgba.push_back({1, 1, {0xFF, 1, 2, 3}});
    spr.rgba.push_back({2, 1, {0xFF, 4, 5, 6, 0xFF, 7, 8, 9}});
    const std::vector<uint8_t> file = buildSpr(spr);
    SprImage image;
    ASSERT_TRUE(decodeSpr(file.data(), file.size(), image));
    EXPECT_EQ(image.indexedCount, 2);
    EXPECT_EQ(image.rgbaCount, 2);
    ASSERT_EQ(image.frameCount(), 4);
    // A layer of sprite type 1 with sprite number 1 names frame 2 + 1.
    const SprFrame* rgba1 = image.frame(image.indexedCount + 1);
    ASSERT_NE(rgba1, nullptr);
    EXPECT_EQ(rgba1->width, 2);
    EXPECT_EQ(pixelAt(*rgba1, 1, 0), (std::array<uint8_t, 4>{9, 8, 7, 0xFF}));
    expectIndices(*image.frame(1), 1, 1, {8});
    EXPECT_EQ(image.frame(4), nullptr);
    EXPECT_EQ(image.frame(-1), nullptr);
}

struct RunCase {
    const char* name;
    uint16_t width;
    uint16_t height;
    std::vector<uint8_t> data;
    std::vector<uint8_t> indices;  // expected, 0 = transparent
};

// A zero byte is followed by the number of transparent pixels, so 7, 0, 3, 8, 9 gives 7, three
// transparent pixels, 8 and 9. Missing data leaves the remaining pixels transparent, and surplus
// data is ignored; neither makes the file invalid.
const RunCase kRunCases[] = {
    {"no runs", 2, 1, {5, 6}, {5, 6}},
    {"run continues into the next row", 3, 2, {7, 0, 3, 8, 9}, {7, 0, 0, 0, 8, 9}},
    {"length one is a single pixel", 3, 1, {0, 1, 4, 5}, {0, 4, 5}},
    {"length zero makes the rest transparent", 3, 2, {4, 0, 0, 9, 9, 9}, {4, 0, 0, 0, 0, 0}},
    {"run ending exactly at the frame end", 2, 2, {6, 0, 3}, {6, 0, 0, 0}},
    {"data shorter than the pixels", 3, 1, {4}, {4, 0, 0}},
    {"zero byte without its length", 2, 1, {4, 0}, {4, 0}},
    {"data longer than the pixels", 1, 1, {4, 9, 9, 9}, {4}},
    {"no data at all", 2, 1, {}, {0, 0}},
};

class SprRunLengthTest : public ::testing::TestWithParam<RunCase> {};

// The two frames behind the tested one show that the next record is found by the stored length and
// not by where the pixels were complete. With a run of length zero, three data bytes are left over
// that must be skipped.
TEST_P(SprRunLengthTest, DecodesAndFindsTheNextRecord) {
    const RunCase& c = GetParam();
    SprFixture spr;
    spr.version = 0x201;
    spr.indexed.push_back({c.width, c.height, c.data});
    spr.indexed.push_back({1, 1, {0x33}});  // starts where the length field says
    spr.rgba.push_back({1, 1, {0x80, 0x10, 0x20, 0x30}});
    const std::vector<uint8_t> file = buildSpr(spr);
    SprImage image;
    ASSERT_TRUE(decodeSpr(file.data(), file.size(), image));
    ASSERT_EQ(image.frameCount(), 3);
    expectIndices(image.frames[0], c.width, c.height, c.indices);
    expectIndices(image.frames[1], 1, 1, {0x33});
    EXPECT_EQ(pixelAt(image.frames[2], 0, 0), (std::array<uint8_t, 4>{0x30, 0x20, 0x10, 0x80}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SprRunLengthTest, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             // Test names allow no spaces, so "no runs" becomes no_runs. Case
                             // names must still differ after this replacement.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(SprRunLength, LongRunsSpanManyRows) {
    SprFixture spr;
    spr.version = 0x201;
    // 10 x 30: one visible pixel, a run of 255, then one visible pixel.
    spr.indexed.push_back({10, 30, {1, 0, 255, 2}});
    const std::vector<uint8_t> file = buildSpr(spr);
    SprImage image;
    ASSERT_TRUE(decodeSpr(file.data(), file.size(), image));
    std::vector<uint8_t> indices(300, 0);
    indices[0] = 1;
    // One pixel and a run of 255 fill indices 0 to 255, so the 2 lands on 256, which is row 25,
    // column 6. The data ends there and the rest stays transparent.
    indices[256] = 2;
    expectIndices(image.frames[0], 10, 30, indices);

    // A run of length 0 never ends, not even after 256 pixels.
    SprFixture endless;
    // A counter that wrapped at 256 would end the run after index 256 and show the 2s from 257 on,
    // which is why the frame has 300 pixels.
    endless.version = 0x201;
    endless.indexed.push_back({10, 30, {1, 0, 0, 2, 2, 2}});
    const std::vector<uint8_t> endlessFile = buildSpr(endless);
    ASSERT_TRUE(decodeSpr(endlessFile.data(), endlessFile.size(), image));
    indices.assign(300, 0);
    indices[0] = 1;
    expectIndices(image.frames[0], 10, 30, indices);
}

// Both branches describe the same six pixels, once as runs and once plain. The offsets patched in
// CountsAndSizesBeyondTheFrameData depend on these frame sizes.
SprFixture everyKindOfFrame(uint16_t version) {
    SprFixture spr;
    spr.version = version;
    if (version == 0x201) {
        spr.indexed.push_back({3, 2, {7, 0, 3, 8, 9}});
    } else {
        spr.indexed.push_back({3, 2, {7, 0, 0, 0, 8, 9}});
    }
    if (version != 0x101) spr.rgba.push_back({2, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
    return spr;
}

// The palette is the last 1024 bytes of the file, so even a file short of one palette byte must be
// refused, although its frames are complete.
TEST(SprRejects, EveryTruncationOfEachVersion) {
    for (uint16_t version : {0x101, 0x200, 0x201}) {
        const std::vector<uint8_t> file = buildSpr(everyKindOfFrame(version));
        SprImage whole;
        ASSERT_TRUE(decodeSpr(file.data(), file.size(), whole));
        for (size_t length = 0; length < file.size(); ++length) {
            // An exact copy of the prefix, so that a read past it is caught.
            const std::vector<uint8_t> prefix(file.begin(), file.begin() + length);
            SprImage image;
            EXPECT_FALSE(decodeSpr(prefix.data(), prefix.size(), image))
                << std::hex << version << std::dec << " length " << length;
            EXPECT_EQ(image.frameCount(), 0);
        }
    }
}

TEST(SprRejects, WrongMagicAndEmptyImage) {
    std::vector<uint8_t> file = buildSpr(everyKindOfFrame(0x200));
    SprImage image;
    // Fills the image first, so that the checks after the broken magic show that a failed decode
    // empties it.
    ASSERT_TRUE(decodeSpr(file.data(), file.size(), image));
    file[1] = 'Q';
    EXPECT_FALSE(decodeSpr(file.data(), file.size(), image));
    EXPECT_EQ(image.frameCount(), 0);
    EXPECT_EQ(image.indexedCount, 0);
    EXPECT_FALSE(decodeSpr(file.data(), 0, image));
    EXPECT_FALSE(decodeSpr(nullptr, 0, image));
}

TEST(SprRejects, CountsAndSizesBeyondTheFrameData) {
    struct Case {
        const char* name;
        SprFixture spr;
        size_t patchAt;  // offset of a 16-bit field to overwrite
        uint16_t value;
    };
    // In 0x200 the counts are at 4 and 6, the first frame's width at 8 and its 6 pixels at 12,
    // which puts the RGBA width at 18. In 0x101 the height is at 8, and in 0x201 the data length
    // is at 12. An RGBA width of 3 needs 12 bytes where 8 are stored; the other 4 would come out
    // of the palette, so frames must not reach into it.
    std::vector<Case> cases = {
        {"indexed count", everyKindOfFrame(0x200), 4, 0xFFFF},
        {"RGBA count", everyKindOfFrame(0x200), 6, 2},
        {"plain width", everyKindOfFrame(0x200), 8, 0xFFFF},
        {"plain height", everyKindOfFrame(0x101), 8, 0xFFFF},
        {"compressed length", everyKindOfFrame(0x201), 12, 0x0800},
        {"RGBA width", everyKindOfFrame(0x200), 8 + 4 + 6, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = buildSpr(c.spr);
        file[c.patchAt] = static_cast<uint8_t>(c.value);
        file[c.patchAt + 1] = static_cast<uint8_t>(c.value >> 8);
        SprImage image;
        EXPECT_FALSE(decodeSpr(file.data(), file.size(), image)) << c.name;
        EXPECT_EQ(image.frameCount(), 0) << c.name;
    }
}

// The data length of a run-length frame says nothing about its pixel count, so the dimensions need
// a limit of their own. 65535 x 65535 pixels at 4 bytes each would take about 17 GB.
TEST(SprRejects, RunLengthFramesBeyondTheBound) {
    SprFixture spr;
    spr.version = 0x201;
    // Six bytes that would expand to four billion transparent pixels.
    spr.indexed.push_back({0xFFFF, 0xFFFF, {0, 0}});
    const std::vector<uint8_t> file = buildSpr(spr);
    SprImage image;
    EXPECT_FALSE(decodeSpr(file.data(), file.size(), image));

    // A large frame within the bound is fine.
    SprFixture fits;
    fits.version = 0x201;
    // Three bytes expand to 1,048,576 pixels, or 4 MiB. The limit in the decoder must not drop
    // below this size.
    fits.indexed.push_back({1024, 1024, {3, 0, 0}});
    const std::vector<uint8_t> fitting = buildSpr(fits);
    ASSERT_TRUE(decodeSpr(fitting.data(), fitting.size(), image));
    EXPECT_EQ(pixelAt(image.frames[0], 0, 0), paletteColour(3));
    EXPECT_EQ(pixelAt(image.frames[0], 1023, 1023), paletteColour(0));
}

}  // namespace

}  // namespace varnol
