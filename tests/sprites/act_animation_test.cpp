/*
 * Decodes ACT images built in memory by buildAct and checks what ActAnimation reports about them.
 * The parameterised tests run the same sampleAct description through six versions, comparing the
 * stored fields with the defaults given where a version lacks them. The other tests use smaller
 * descriptions, or patch bytes of a built image to reach bad counts, magics and versions. A
 * refused image must return false and leave no actions behind. Many expected numbers come from
 * sampleAct, so a change there has to be carried over here.
 */
#include "sprites/act_animation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

#include "sprites/act_fixture.h"

namespace varnol {

namespace {

// A version added here also needs its layout in buildAct, or the tests would decode an image of
// the wrong shape.
const uint16_t kVersions[] = {0x101, 0x201, 0x202, 0x203, 0x204, 0x205};

class ActVersionTest : public ::testing::TestWithParam<uint16_t> {};

// Test names must be unique and made of letters, digits and underscores, so 0x101 becomes v101.
std::string versionName(const ::testing::TestParamInfo<uint16_t>& info) {
    char name[16];
    std::snprintf(name, sizeof name, "v%x", info.param);
    return name;
}

// The second action is found only if the decoder consumed exactly the right number of bytes for
// the two frames of the first.
TEST_P(ActVersionTest, DecodesActionsFramesAnchorsAndEvents) {
    const uint16_t version = GetParam();
    const std::vector<uint8_t> file = buildAct(sampleAct(version));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));

    EXPECT_EQ(animation.version(), version);
    ASSERT_EQ(animation.actionCount(), 2);
    EXPECT_EQ(animation.frameCount(0), 2);
    EXPECT_EQ(animation.frameCount(1), 1);
    EXPECT_EQ(animation.layerCount(0, 0), 2);
    EXPECT_EQ(animation.layerCount(0, 1), 1);
    EXPECT_EQ(animation.layerCount(1, 0), 0);
    // The 32 uninterpreted bytes of the second frame of the first action.
    EXPECT_EQ(animation.actions[0].frames[1].reserved[0], 33);

    // Event indices start with 0x201 and anchors with 0x202. Frames of a 0x101 file report index 0
    // although no event exists, so the index alone does not prove that there is one.
    const bool hasEvents = version != 0x101;
    const bool hasAnchors = version >= 0x202;
    EXPECT_EQ(animation.eventIndexOf(0, 0), 0);
    EXPECT_EQ(animation.eventIndexOf(0, 1), hasEvents ? -1 : 0);
    EXPECT_EQ(animation.eventCount(), hasEvents ? 1 : 0);
    if (hasEvents) {
        ASSERT_NE(animation.eventName(0), nullptr);
        EXPECT_STREQ(animation.eventName(0), "attack.wav");
    }
    EXPECT_EQ(animation.eventName(animation.eventCount()), nullptr);
    EXPECT_EQ(animation.eventName(-1), nullptr);

    const ActPoint anchor = animation.anchorOf(0, 0);
    EXPECT_EQ(anchor.x, hasAnchors ? 12 : 0);
    EXPECT_EQ(anchor.y, hasAnchors ? -34 : 0);
    EXPECT_EQ(animation.actions[0].frames[0].anchor.attribute, hasAnchors ? 77 : 0);
    EXPECT_EQ(animation.anchorOf(0, 1).x, 0);
}

TEST_P(ActVersionTest, DecodesLayerFieldsByVersion) {
    const uint16_t version = GetParam();
    const std::vector<uint8_t> file = buildAct(sampleAct(version));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));

    const ActLayerView layer = animation.layerAt(0, 0, 0);
    EXPECT_EQ(layer.x, 10);
    EXPECT_EQ(layer.y, -3);
    EXPECT_EQ(layer.spriteNumber, 2);
    EXPECT_EQ(layer.mirror, 1);
    // A 0x101 layer ends after the mirror field, so the decoder has to supply opaque white and a
    // scale of 1.
    if (version == 0x101) {  // no colour, scale, rotation or type stored
        EXPECT_EQ(layer.red, 255);
        EXPECT_EQ(layer.green, 255);
        EXPECT_EQ(layer.blue, 255);
        EXPECT_EQ(layer.alpha, 255);
        EXPECT_EQ(layer.xScale, 1.0f);
        EXPECT_EQ(layer.yScale, 1.0f);
        EXPECT_EQ(layer.rotation, 0);
        EXPECT_EQ(layer.spriteType, 0);
    } else {
        EXPECT_EQ(layer.red, 0x11);
        EXPECT_EQ(layer.green, 0x22);
        EXPECT_EQ(layer.blue, 0x33);
        EXPECT_EQ(layer.alpha, 0x44);
        EXPECT_EQ(layer.xScale, 2.0f);
        // Before 0x204 one stored scale serves both axes. The builder leaves the 0.5 out there, so
        // yScale must repeat the 2.0 of xScale.
        EXPECT_EQ(layer.yScale, version >= 0x204 ? 0.5f : 2.0f);
        EXPECT_EQ(layer.rotation, 90);
        EXPECT_EQ(layer.spriteType, 1);
    }
    EXPECT_EQ(layer.hasSize, version == 0x205);
    EXPECT_EQ(layer.width, version == 0x205 ? 30 : 0);
    EXPECT_EQ(layer.height, version == 0x205 ? 40 : 0);

    const ActLayerView empty = animation.layerAt(0, 0, 1);
    EXPECT_EQ(empty.x, -7);
    EXPECT_EQ(empty.spriteNumber, -1);
}

// No shorter prefix may pass, because each image ends in something its version requires: the last
// layer count in 0x101, the event name in 0x201, the delays from 0x202 on.
TEST_P(ActVersionTest, RejectsEveryTruncation) {
    const std::vector<uint8_t> file = buildAct(sampleAct(GetParam()));
    for (size_t length = 0; length < file.size(); ++length) {
        // A copy of exactly the prefix, so that a read past it is caught.
        const std::vector<uint8_t> prefix(file.begin(), file.begin() + length);
        ActAnimation animation;
        EXPECT_FALSE(decodeAct(prefix.data(), prefix.size(), animation)) << "length " << length;
        EXPECT_EQ(animation.actionCount(), 0);
        EXPECT_TRUE(animation.actions.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ActVersionTest, ::testing::ValuesIn(kVersions), versionName);

// The sizes are added up from the layout: header 16, frame count 4, reserved 32, layer count 4,
// then the layers at 16, 32, 36 or 44 bytes. That gives 104 bytes for 0x101 and 180 for 0x204.
TEST(ActLayout, FrameSizesFollowTheVersion) {
    // One action with one frame of three layers and no anchor.
    struct Case {
        uint16_t version;
        size_t size;
    } const cases[] = {
        {0x101, 16 + 4 + 32 + 4 + 3 * 16},
        {0x201, 16 + 4 + 32 + 4 + 3 * 32 + 4 + 4},
        {0x203, 16 + 4 + 32 + 4 + 3 * 32 + 4 + 4 + 4 + 4},
        {0x204, 16 + 4 + 32 + 4 + 3 * 36 + 4 + 4 + 4 + 4},
        {0x205, 16 + 4 + 32 + 4 + 3 * 44 + 4 + 4 + 4 + 4},
    };
    for (const Case& c : cases) {
        FixtureAct act;
        act.version = c.version;
        FixtureFrame frame;
        frame.layers.resize(3);
        act.actions.push_back({{frame}, 4.0f});
        const std::vector<uint8_t> file = buildAct(act);
        // Checking the size first tells a mistake in the builder from one in the decoder.
        ASSERT_EQ(file.size(), c.size) << std::hex << c.version;
        ActAnimation animation;
        EXPECT_TRUE(decodeAct(file.data(), file.size(), animation)) << std::hex << c.version;
        EXPECT_EQ(animation.layerCount(0, 0), 3);
    }
}

// A stored delay is multiplied by 100 in 0x204 but by 25 in 0x205, so 4.0 gives 400 or 100 ms. For
// 0x101 and 0x201 the builder writes no delay at all, and the default must appear whatever the
// case holds.
TEST(ActDelay, FollowsTheVersionRules) {
    struct Case {
        uint16_t version;
        float stored;
        float milliseconds;
    } const cases[] = {
        {0x204, 4.0f, 400.0f},
        {0x205, 4.0f, 100.0f},
        {0x202, 1.5f, 150.0f},
        {0x203, 0.0f, 0.0f},
        {0x101, 4.0f, kActDefaultFrameDelayMs},  // no delays stored
        {0x201, 4.0f, kActDefaultFrameDelayMs},
    };
    for (const Case& c : cases) {
        FixtureAct act;
        act.version = c.version;
        act.actions.push_back({{FixtureFrame{}}, c.stored});
        const std::vector<uint8_t> file = buildAct(act);
        ActAnimation animation;
        ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
        EXPECT_EQ(animation.frameDelay(0), c.milliseconds) << std::hex << c.version;
        // Delays belong to actions, and there is one action here, so 1 is already out of range.
        EXPECT_EQ(animation.frameDelay(1), FLT_MAX);
        EXPECT_EQ(animation.frameDelay(-1), FLT_MAX);
    }
    EXPECT_GT(kActDefaultFrameDelayMs, 0.0f);
    EXPECT_EQ(FLT_MAX, 3.4028235e38f);
}

// The list is emptied because buildAct writes its names whatever eventCount says. With -5 stored,
// the delays must be read directly after the count.
TEST(ActEvents, NegativeCountMeansNoEventsAndIsKept) {
    FixtureAct act = sampleAct(0x203);
    act.events.clear();
    act.eventCount = -5;
    const std::vector<uint8_t> file = buildAct(act);
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    EXPECT_EQ(animation.storedEventCount, -5);
    EXPECT_EQ(animation.eventCount(), 0);
    EXPECT_EQ(animation.eventName(0), nullptr);
}

// Forty characters fill the record and leave no zero byte in it, so eventName has to supply the
// terminator that the std::string constructor below reads up to.
TEST(ActEvents, NameOfFortyCharactersWithoutTerminator) {
    FixtureAct act = sampleAct(0x204);
    const std::string longName(40, 'w');
    act.events = {"a.wav", longName};
    const std::vector<uint8_t> file = buildAct(act);
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    ASSERT_EQ(animation.eventCount(), 2);
    EXPECT_STREQ(animation.eventName(0), "a.wav");
    EXPECT_EQ(std::string(animation.eventName(1)), longName);
    EXPECT_EQ(animation.eventName(2), nullptr);
}

// No anchor record follows a count of 0 or -1. Skipping 16 bytes there would lose the place, and
// the third frame would not give 5 and 6.
TEST(ActAnchors, CountOfZeroOrBelowIsFollowedByTheNextFrame) {
    FixtureAct act;
    act.version = 0x204;
    FixtureFrame none;
    none.anchorCount = 0;
    FixtureFrame negative;
    negative.anchorCount = -1;
    FixtureFrame one;
    one.anchorCount = 1;
    one.anchor = {0, 5, 6, 0};
    act.actions.push_back({{none, negative, one}, 4.0f});
    const std::vector<uint8_t> file = buildAct(act);
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    ASSERT_EQ(animation.frameCount(0), 3);
    EXPECT_EQ(animation.anchorOf(0, 0).x, 0);
    EXPECT_EQ(animation.anchorOf(0, 1).x, 0);
    EXPECT_EQ(animation.actions[0].frames[1].anchorCount, -1);
    EXPECT_EQ(animation.anchorOf(0, 2).x, 5);
    EXPECT_EQ(animation.anchorOf(0, 2).y, 6);
}

TEST(ActAnchors, TwoOrMoreAnchorsAreRejected) {
    FixtureAct act;
    act.version = 0x203;
    FixtureFrame frame;
    frame.anchorCount = 1;
    act.actions.push_back({{frame}, 4.0f});
    std::vector<uint8_t> file = buildAct(act);
    // Turn the count into 2 and add the second record that it announces.
    const size_t countAt = 16 + 4 + 32 + 4 + 4;
    // With no layers, the anchor count sits at 16 + 4 + 32 + 4 + 4 = 60, after the event index. It
    // is little-endian and held 1, so the low byte is enough.
    file[countAt] = 2;
    // The record goes in at 60 + 4 + 16 = 80, behind the first. The file is then long enough for
    // two anchors, so the refusal comes from the count and not from missing bytes.
    file.insert(file.begin() + countAt + 4 + 16, 16, 0);
    ActAnimation animation;
    EXPECT_FALSE(decodeAct(file.data(), file.size(), animation));
    EXPECT_EQ(animation.actionCount(), 0);
}

TEST(ActRejects, WrongMagicAndVersionsWithoutLayerSize) {
    std::vector<uint8_t> file = buildAct(sampleAct(0x204));
    ActAnimation animation;
    std::vector<uint8_t> wrongMagic = file;
    wrongMagic[1] = 'X';
    EXPECT_FALSE(decodeAct(wrongMagic.data(), wrongMagic.size(), animation));
    EXPECT_EQ(animation.actionCount(), 0);

    // Versions are matched one by one, not as a range: 0x102 and 0x200 lie between accepted ones
    // and are still refused.
    for (uint16_t version : {0x100, 0x102, 0x200, 0x206, 0x301}) {
        std::vector<uint8_t> other = file;
        other[2] = static_cast<uint8_t>(version);
        other[3] = static_cast<uint8_t>(version >> 8);
        EXPECT_FALSE(decodeAct(other.data(), other.size(), animation)) << std::hex << version;
        EXPECT_EQ(animation.actionCount(), 0);
    }
    EXPECT_FALSE(decodeAct(nullptr, 0, animation));
}

TEST(ActRejects, HugeCountsFailWithoutAllocating) {
    // Each count patched in turn to a value far beyond the file.
    const std::vector<uint8_t> file = buildAct(sampleAct(0x204));
    // Offset 16 is the frame count of the first action, right behind the header. Offset 52 is the
    // layer count of its first frame.
    const size_t frameCountAt = 16;
    const size_t layerCountAt = 16 + 4 + 32;
    // 0xFFFFFFFF would be -1 if read as signed. 0x10000000 layers of 36 bytes need 9,663,676,416
    // bytes, which overflows 32 bits, so a size check must not rely on a 32-bit product.
    struct Patch {
        size_t at;
        uint32_t value;
    } const patches[] = {
        {frameCountAt, 0xFFFFFFFFu},
        {frameCountAt, 0x7FFFFFFFu},
        {layerCountAt, 0xFFFFFFFFu},
        {layerCountAt, 0x10000000u},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> hostile = file;
        hostile[p.at] = static_cast<uint8_t>(p.value);
        hostile[p.at + 1] = static_cast<uint8_t>(p.value >> 8);
        hostile[p.at + 2] = static_cast<uint8_t>(p.value >> 16);
        hostile[p.at + 3] = static_cast<uint8_t>(p.value >> 24);
        ActAnimation animation;
        EXPECT_FALSE(decodeAct(hostile.data(), hostile.size(), animation));
    }

    FixtureAct act = sampleAct(0x204);
    act.eventCount = INT32_MAX;
    const std::vector<uint8_t> manyEvents = buildAct(act);
    ActAnimation animation;
    EXPECT_FALSE(decodeAct(manyEvents.data(), manyEvents.size(), animation));

    // A header that announces 65535 actions with nothing after it.
    ByteBuilder header;
    header.u8('A').u8('C').u16(0x204).u16(0xFFFF).fill(10, 0);
    EXPECT_FALSE(decodeAct(header.bytes.data(), header.bytes.size(), animation));
}

TEST(ActLayout, BytesAfterTheDelaysAreIgnored) {
    std::vector<uint8_t> file = buildAct(sampleAct(0x205));
    file.insert(file.end(), {1, 2, 3, 4, 5});
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    EXPECT_EQ(animation.actionCount(), 2);
    // The second action stores 1.5, which gives 37.5 ms; the tail must not shift or replace it.
    EXPECT_EQ(animation.frameDelay(1), 1.5f * 25.0f);
}

// Queries outside the range answer with neutral values: 0 for counts and anchors, -1 for an event
// index or sprite number.
TEST(ActQueries, OutOfRangeNumbersAnswerNothing) {
    const std::vector<uint8_t> file = buildAct(sampleAct(0x204));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    EXPECT_EQ(animation.frameCount(2), 0);
    EXPECT_EQ(animation.frameCount(-1), 0);
    EXPECT_EQ(animation.layerCount(0, 2), 0);
    EXPECT_EQ(animation.anchorOf(5, 0).x, 0);
    EXPECT_EQ(animation.eventIndexOf(0, 9), -1);
    EXPECT_EQ(animation.layerAt(0, 0, 2).spriteNumber, -1);
}

// A failed decode also clears the result of an earlier successful one, so the old animation does
// not survive in the same object.
TEST(ActDecode, ReplacesWhatTheAnimationHeld) {
    const std::vector<uint8_t> file = buildAct(sampleAct(0x204));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    std::vector<uint8_t> broken = file;
    broken[0] = 'X';
    EXPECT_FALSE(decodeAct(broken.data(), broken.size(), animation));
    EXPECT_EQ(animation.actionCount(), 0);
    EXPECT_EQ(animation.eventCount(), 0);
    EXPECT_EQ(animation.frameDelay(0), FLT_MAX);
}

}  // namespace

}  // namespace varnol
