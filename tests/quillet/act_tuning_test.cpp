/*
 * Checks the two edits that can be made to a decoded ACT animation, magnification and colour,
 * directly in memory. A fixture is built into file bytes and decoded again, the option builders
 * supply the settings, and the tests compare layers before and after the edit. Where a whole
 * animation has to stay as it was, both states are serialized and compared as bytes, which needs
 * no list of fields. Expected values depend on the ACT version, since it decides which scale and
 * colour fields a layer has.
 */
#include "quillet/act_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../sprites/act_fixture.h"
#include "sprites/act_writer.h"

namespace varnol {

namespace {

// Goes through real file bytes, so the edits run on what the decoder yields for that version. The
// byte buffer dies on return, so callers rely on the animation not pointing into it. EXPECT_TRUE
// is used because gtest's ASSERT macros need a function returning void; a failed decode is
// therefore reported, but the test goes on.
ActAnimation decoded(const FixtureAct& act) {
    const std::vector<uint8_t> file = buildAct(act);
    ActAnimation animation;
    EXPECT_TRUE(decodeAct(file.data(), file.size(), animation));
    return animation;
}

TuneOptions magnify(float x, float y) {
    TuneOptions options;
    options.mode = kTuneModeMagnify;
    options.xMultiplier = x;
    options.yMultiplier = y;
    return options;
}

// The arguments come in the order of the command line, alpha first and red last. A negative value
// keeps the layer's own byte, while zero is stored like any other value.
TuneOptions colour(int32_t a, int32_t b, int32_t g, int32_t r) {
    TuneOptions options;
    options.mode = kTuneModeColour;
    options.alpha = a;
    options.blue = b;
    options.green = g;
    options.red = r;
    return options;
}

// Layer fields that neither option may touch.
void expectUntouchedFields(const ActLayerView& before, const ActLayerView& after) {
    // Position, scale and colour are missing here because one of the two edits changes them. Each
    // test checks those itself.
    EXPECT_EQ(after.spriteNumber, before.spriteNumber);
    EXPECT_EQ(after.mirror, before.mirror);
    EXPECT_EQ(after.rotation, before.rotation);
    EXPECT_EQ(after.spriteType, before.spriteType);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
}

// One version with its two multipliers. The expected positions are held as floats next to the
// scales and converted to int32_t for the comparison.
struct MagnifyCase {
    uint16_t version;
    float x, y;
    // Expected for the two layers of the sample's first frame:
    // x, y, x scale, y scale.
    std::array<float, 4> first, second;
};

TEST(Magnification, PositionsAndScalesByVersion) {
    // Sample layers: (10, -3, scales 2 and 0.5) and (-7, 5, scales 1.5 and 3);
    // before 0x204 the one scale is the first of each pair.
    const MagnifyCase cases[] = {
        {0x204, 20.0f, 2.5f, {200, -7, 40, 1.25f}, {-140, 12, 30, 7.5f}},
        {0x205, 20.0f, 2.5f, {200, -7, 40, 1.25f}, {-140, 12, 30, 7.5f}},
        {0x203, 20.0f, 2.5f, {200, -7, 5, 5}, {-140, 12, 3.75f, 3.75f}},
        {0x201, 20.0f, 2.5f, {200, -7, 5, 5}, {-140, 12, 3.75f, 3.75f}},
        {0x101, 20.0f, 2.5f, {200, -7, 1, 1}, {-140, 12, 1, 1}},
        {0x204, -1.0f, 1.0f, {-10, -3, -2, 0.5f}, {7, 5, -1.5f, 3}},
        {0x203, -1.0f, 1.0f, {-10, -3, 2, 2}, {7, 5, 1.5f, 1.5f}},
        {0x202, 0.5f, -0.3f, {5, 0, -0.6f, -0.6f}, {-3, -1, -0.45f, -0.45f}},
    };
    for (const MagnifyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.version << std::dec << " x " << c.x);
        const ActAnimation before = decoded(sampleAct(c.version));
        ActAnimation after = before;
        // A rejected edit stops the test here, as the comparisons below would only repeat the
        // failure.
        ASSERT_TRUE(applyMagnification(after, magnify(c.x, c.y)));
        const std::array<float, 4>* expected[] = {&c.first, &c.second};
        for (int i = 0; i < 2; ++i) {
            const ActLayerView layer = after.layerAt(0, 0, i);
            EXPECT_EQ(layer.x, static_cast<int32_t>((*expected[i])[0]));
            EXPECT_EQ(layer.y, static_cast<int32_t>((*expected[i])[1]));
            EXPECT_FLOAT_EQ(layer.xScale, (*expected[i])[2]);
            EXPECT_FLOAT_EQ(layer.yScale, (*expected[i])[3]);
            expectUntouchedFields(before.layerAt(0, 0, i), layer);
            EXPECT_EQ(layer.red, before.layerAt(0, 0, i).red);
            EXPECT_EQ(layer.alpha, before.layerAt(0, 0, i).alpha);
        }
        // The second frame holds the second layer again, changed the same way.
        EXPECT_EQ(after.layerAt(0, 1, 0).x, static_cast<int32_t>(c.second[0]));
        // Anchors are not multiplied, even though the layer positions around them are.
        EXPECT_EQ(after.anchorOf(0, 0).x, before.anchorOf(0, 0).x);
    }
}

TEST(Magnification, ScaleIsRoundedToSinglePrecision) {
    // 0.1f * 3.0f in single precision differs from the double product.
    FixtureAct act = sampleAct(0x204);
    act.actions[0].frames[0].layers[0].xScale = 0.1f;
    ActAnimation animation = decoded(act);
    ASSERT_TRUE(applyMagnification(animation, magnify(3.0f, 1.0f)));
    // The comparison is exact on purpose: EXPECT_FLOAT_EQ allows a few units in the last place and
    // would hide a difference in rounding.
    EXPECT_EQ(animation.layerAt(0, 0, 0).xScale, 0.1f * 3.0f);
}

// The limits are those of int32_t, tested on the product: 1 x -2147483648 is just the minimum and
// fits, 1 x 2147483648 is one above the maximum, and 10 x 3e8 = 3000000000 is far beyond it.
// INT32_MAX x 1 fits only if the product is formed in double, since single precision would round
// it up to 2147483648. Zero times infinity gives NaN, which has to be refused too.
TEST(Magnification, ResultsOutsideInt32LeaveEverythingUnchanged) {
    struct Case {
        int32_t x;
        float multiplier;
        bool fits;
    } const cases[] = {
        {1, -2147483648.0f, true},
        {1, 2147483648.0f, false},
        {-1, 2147483648.0f, true},
        {10, 3e8f, false},
        {-10, 3e8f, false},
        {0, INFINITY, false},  // not a number
        {5, INFINITY, false},
        {5, NAN, false},
        {INT32_MIN, 1.0f, true},
        {INT32_MAX, 1.0f, true},
        {INT32_MAX, -1.0f, true},
    };
    for (const Case& c : cases) {
        // A harmless layer first, so that a rejection found late must still
        // leave the earlier layer as it was.
        FixtureAct act;
        act.version = 0x204;
        FixtureFrame frame;
        frame.layers.resize(2);
        frame.layers[1].x = c.x;
        act.actions.push_back({{frame}, 4.0f});
        const ActAnimation before = decoded(act);
        ActAnimation after = before;
        EXPECT_EQ(applyMagnification(after, magnify(c.multiplier, 1.0f)), c.fits)
            << c.x << " x " << c.multiplier;
        if (c.fits) {
            // The expected value is formed in double, where an int32_t times a float is accurate
            // enough to keep INT32_MAX exact.
            EXPECT_EQ(after.layerAt(0, 0, 1).x,
                      static_cast<int32_t>(static_cast<double>(c.x) * c.multiplier));
        } else {
            std::vector<uint8_t> beforeBytes, afterBytes;
            ASSERT_TRUE(serializeAct(before, beforeBytes));
            ASSERT_TRUE(serializeAct(after, afterBytes));
            EXPECT_EQ(afterBytes, beforeBytes) << "changed although rejected";
        }
    }
}

// The four values differ, so a swapped channel would show up: 124 to 127 are 0x7C to 0x7F, from
// alpha to red.
TEST(Colour, SetsTheBytesThatHaveAValue) {
    for (uint16_t version : {0x201, 0x202, 0x203, 0x204, 0x205}) {
        ActAnimation all = decoded(sampleAct(version));
        applyColour(all, colour(124, 125, 126, 127));
        for (int frame = 0; frame < 2; ++frame) {
            const ActLayerView layer = all.layerAt(0, frame, 0);
            EXPECT_EQ(layer.red, 0x7F);
            EXPECT_EQ(layer.green, 0x7E);
            EXPECT_EQ(layer.blue, 0x7D);
            EXPECT_EQ(layer.alpha, 0x7C);
        }

        const ActAnimation before = decoded(sampleAct(version));
        ActAnimation alphaOnly = before;
        // Only alpha has a value of zero or more, so the other three bytes must keep the sample's
        // 0x11, 0x22 and 0x33.
        applyColour(alphaOnly, colour(127, -1, -1, -1));
        const ActLayerView layer = alphaOnly.layerAt(0, 0, 0);
        EXPECT_EQ(layer.alpha, 127);
        EXPECT_EQ(layer.red, 0x11);
        EXPECT_EQ(layer.green, 0x22);
        EXPECT_EQ(layer.blue, 0x33);
        expectUntouchedFields(before.layerAt(0, 0, 0), layer);
        EXPECT_EQ(layer.x, 10);
        EXPECT_EQ(layer.xScale, 2.0f);
    }
}

// 0x1FF keeps 0xFF and 0x100 keeps 0x00. The sign is judged on the whole number before it is cut,
// so -1 leaves green at 0x22 instead of storing 0xFF.
TEST(Colour, OnlyTheLowEightBitsAreStored) {
    ActAnimation animation = decoded(sampleAct(0x204));
    applyColour(animation, colour(0x1FF, 0x100, -1, 0));
    const ActLayerView layer = animation.layerAt(0, 0, 0);
    EXPECT_EQ(layer.alpha, 0xFF);
    EXPECT_EQ(layer.blue, 0x00);
    EXPECT_EQ(layer.green, 0x22);
    EXPECT_EQ(layer.red, 0x00);
}

TEST(Colour, VersionOneLayersHaveNoColour) {
    const ActAnimation before = decoded(sampleAct(0x101));
    ActAnimation after = before;
    applyColour(after, colour(1, 2, 3, 4));
    std::vector<uint8_t> beforeBytes, afterBytes;
    ASSERT_TRUE(serializeAct(before, beforeBytes));
    ASSERT_TRUE(serializeAct(after, afterBytes));
    EXPECT_EQ(afterBytes, beforeBytes);
}

}  // namespace

}  // namespace varnol
