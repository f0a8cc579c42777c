/*
 * Decodes sprites and animations from memory and rewrites animation files on disk, all through the
 * public calls. The fixture builders produce files with known values, and the expected numbers
 * follow from those. A decoded object is queried by index and then freed once. The rewrite tests
 * start from a fresh a.act in the test's directory, change it in place and decode it again to see
 * the result, or compare its bytes when the rewrite was refused.
 */
#include "library/library_fixture.h"
#include "sprites/act_fixture.h"
#include "sprites/spr_fixture.h"

namespace varnol {

namespace {

TEST(LibrarySprite, FramesComeAsRgbaWithTheirSizesIndexedFirst) {
    SprFixture spr;
    // Two pixels that hold the palette indexes 0 and 7. Index 0 comes out as four zero bytes,
    // fully transparent, and index 7 as its palette colour.
    spr.indexed.push_back({2, 1, {0, 7}});
    // The stored order is turned round on decoding: FF 30 20 10 comes out as 10 20 30 FF, that is
    // red, green, blue, alpha.
    spr.rgba.push_back({1, 1, {0xFF, 0x30, 0x20, 0x10}});  // a, b, g, r
    const std::vector<uint8_t> file = buildSpr(spr);
    varnol_sprite* sprite = nullptr;
    ASSERT_EQ(varnol_sprite_decode(file.data(), file.size(), &sprite), VARNOL_OK);
    EXPECT_EQ(varnol_sprite_frame_count(sprite), 2);
    EXPECT_EQ(varnol_sprite_indexed_count(sprite), 1);
    varnol_frame frame{};
    ASSERT_EQ(varnol_sprite_frame(sprite, 0, &frame), VARNOL_OK);
    ASSERT_EQ(frame.width, 2);
    ASSERT_EQ(frame.height, 1);
    const std::array<uint8_t, 4> seven = paletteColour(7);
    EXPECT_EQ(std::vector<uint8_t>(frame.rgba, frame.rgba + 8),
              std::vector<uint8_t>({0, 0, 0, 0, seven[0], seven[1], seven[2], seven[3]}));
    ASSERT_EQ(varnol_sprite_frame(sprite, 1, &frame), VARNOL_OK);
    EXPECT_EQ(std::vector<uint8_t>(frame.rgba, frame.rgba + 4), std::vector<uint8_t>({0x10, 0x20, 0x30, 0xFF}));
    EXPECT_EQ(varnol_sprite_frame(sprite, 2, &frame), VARNOL_ERROR_ARGUMENT);
    const unsigned char* palette = varnol_sprite_palette(sprite);
    // The palette has four bytes for each colour, so colour 9 is at bytes 36 to 39.
    EXPECT_EQ(std::vector<uint8_t>(palette + 4 * 9, palette + 4 * 10), std::vector<uint8_t>({9, 10, 11, 0x5A}));
    varnol_sprite_free(sprite);

    // At this point sprite still holds the pointer freed above, so the null check shows that a
    // failed decode overwrites it.
    const std::vector<uint8_t> cut(file.begin(), file.begin() + 10);
    EXPECT_EQ(varnol_sprite_decode(cut.data(), cut.size(), &sprite), VARNOL_ERROR_NOT_DECODED);
    EXPECT_EQ(sprite, nullptr);
}

TEST(LibraryAnimation, ActionsFramesLayersAndEventsAreDecoded) {
    const std::vector<uint8_t> file = buildAct(sampleAct(0x205));
    varnol_animation* animation = nullptr;
    ASSERT_EQ(varnol_animation_decode(file.data(), file.size(), &animation), VARNOL_OK);
    EXPECT_EQ(varnol_animation_version(animation), 0x205u);
    EXPECT_EQ(varnol_animation_action_count(animation), 2);
    EXPECT_EQ(varnol_animation_frame_count(animation, 0), 2);
    // An action that does not exist gives -1, which keeps it apart from the 0 of an existing frame
    // without layers, checked two lines further down.
    EXPECT_EQ(varnol_animation_frame_count(animation, 2), -1);
    EXPECT_EQ(varnol_animation_layer_count(animation, 0, 0), 2);
    EXPECT_EQ(varnol_animation_layer_count(animation, 1, 0), 0);
    varnol_layer layer{};
    ASSERT_EQ(varnol_animation_layer(animation, 0, 0, 0, &layer), VARNOL_OK);
    EXPECT_EQ(layer.x, 10);
    EXPECT_EQ(layer.y, -3);
    EXPECT_EQ(layer.sprite_number, 2);
    EXPECT_EQ(layer.mirror, 1);
    EXPECT_EQ(layer.red, 0x11);
    EXPECT_EQ(layer.alpha, 0x44);
    EXPECT_FLOAT_EQ(layer.x_scale, 2.0f);
    EXPECT_FLOAT_EQ(layer.y_scale, 0.5f);
    EXPECT_EQ(layer.rotation, 90);
    EXPECT_EQ(layer.has_size, 1);
    EXPECT_EQ(layer.width, 30);
    // The frame has two layers, 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(varnol_animation_layer(animation, 0, 0, 2, &layer), VARNOL_ERROR_ARGUMENT);
    EXPECT_EQ(varnol_animation_event_count(animation), 1);
    EXPECT_STREQ(varnol_animation_event_name(animation, 0), "attack.wav");
    // Asking for a name has no status to return, so an index out of range gives null and callers
    // must check before using the text.
    EXPECT_EQ(varnol_animation_event_name(animation, 1), nullptr);
    EXPECT_EQ(varnol_animation_event_index(animation, 0, 0), 0);
    int x = 0;
    int y = 0;
    ASSERT_EQ(varnol_animation_anchor(animation, 0, 0, &x, &y), VARNOL_OK);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -34);
    ASSERT_EQ(varnol_animation_anchor(animation, 0, 1, &x, &y), VARNOL_OK);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(varnol_animation_anchor(animation, 0, 2, &x, &y), VARNOL_ERROR_ARGUMENT);
    EXPECT_GT(varnol_animation_frame_delay(animation, 0), 0.0f);
    varnol_animation_free(animation);
    const char junk[] = "not an animation";
    EXPECT_EQ(varnol_animation_decode(junk, sizeof junk, &animation), VARNOL_ERROR_NOT_DECODED);
}

class ActRewriteTest : public LibraryTest {
protected:
    // Reads the file from disk on each call, so it shows what a rewrite really stored. The layer
    // is copied into a local, so its numbers remain after the animation is freed.
    varnol_layer firstLayer() {
        const std::string bytes = fileBytes(directory / "a.act");
        varnol_animation* animation = nullptr;
        varnol_layer layer{};
        EXPECT_EQ(varnol_animation_decode(bytes.data(), bytes.size(), &animation), VARNOL_OK);
        EXPECT_EQ(varnol_animation_layer(animation, 0, 0, 0, &layer), VARNOL_OK);
        varnol_animation_free(animation);
        return layer;
    }
    void SetUp() override {
        LibraryTest::SetUp();
        const std::vector<uint8_t> file = buildAct(sampleAct(0x204));
        putFile(directory / "a.act", std::string(file.begin(), file.end()));
    }
};

TEST_F(ActRewriteTest, ScaleMultipliesPositionsAndScales) {
    // Each axis has its own multiplier: x goes from 10 to 20 and y from -3 to -9, while the scales
    // go from 2.0 to 4.0 and from 0.5 to 1.5.
    ASSERT_EQ(varnol_act_scale(pathOf("a.act").c_str(), 2.0f, 3.0f, nullptr), VARNOL_OK);
    const varnol_layer layer = firstLayer();
    EXPECT_EQ(layer.x, 20);
    EXPECT_EQ(layer.y, -9);
    EXPECT_FLOAT_EQ(layer.x_scale, 4.0f);
    EXPECT_FLOAT_EQ(layer.y_scale, 1.5f);
}

TEST_F(ActRewriteTest, ColourSetsTheBytesAskedForAndLowersTooLargeOnes) {
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    // The values come in the order alpha, blue, green, red, and -1 keeps the stored byte. So 300
    // is lowered to 255 with two message lines, blue stays 0x33, green becomes 0x55 and red stays
    // 0x11.
    ASSERT_EQ(varnol_act_colour(pathOf("a.act").c_str(), 300, -1, 0x55, -1, &callbacks), VARNOL_OK);
    EXPECT_EQ(lines.all(), "A value is over 255.\nReset A value is 255.\n");
    const varnol_layer layer = firstLayer();
    EXPECT_EQ(layer.alpha, 255);
    EXPECT_EQ(layer.blue, 0x33);
    EXPECT_EQ(layer.green, 0x55);
    EXPECT_EQ(layer.red, 0x11);
}

TEST_F(ActRewriteTest, ARefusedRewriteLeavesTheFileAsItWas) {
    const std::string before = fileBytes(directory / "a.act");
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    EXPECT_EQ(varnol_act_scale(pathOf("a.act").c_str(), 0.0f, 1.0f, &callbacks), VARNOL_ERROR_ARGUMENT);
    // The x position 10 times 1e30 does not fit in 32 bits, so the rewrite is refused after the
    // file was read. A zero multiplier is an argument error instead. Both calls add to the same
    // lines, and the byte comparison below covers both.
    EXPECT_EQ(varnol_act_scale(pathOf("a.act").c_str(), 1e30f, 1.0f, &callbacks), VARNOL_ERROR_REFUSED);
    EXPECT_EQ(lines.all(), "x or y multiplier is ZERO.\n"
                           "Positions multiplied by x or y multiplier exceed 32 bits.\nFile is not changed.\n");
    EXPECT_TRUE(fileBytes(directory / "a.act") == before);
    putFile(directory / "b.act", "ACjunk");
    EXPECT_EQ(varnol_act_colour(pathOf("b.act").c_str(), 1, 1, 1, 1, nullptr), VARNOL_ERROR_NOT_DECODED);
    EXPECT_EQ(varnol_act_colour(pathOf("none.act").c_str(), 1, 1, 1, 1, nullptr), VARNOL_ERROR_NOT_FOUND);
}

}  // namespace

}  // namespace varnol
