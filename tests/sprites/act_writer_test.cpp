/*
 * Takes ACT images through decodeAct and serializeAct and expects the same bytes back, apart from
 * a tail after the delays. The images come from buildAct, so a difference points to something the
 * decoder lost or the writer changed. The remaining tests check that writeAct reports failure for
 * a version it does not know and for paths it cannot write.
 */
#include "sprites/act_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sprite_files.h"

namespace varnol {

namespace {

const uint16_t kVersions[] = {0x101, 0x201, 0x202, 0x203, 0x204, 0x205};

// Files that use the corners of the layout: events with and without a
// terminator, negative counts, frames without layers or anchors.
std::vector<FixtureAct> roundTripFixtures(uint16_t version) {
    std::vector<FixtureAct> fixtures = {sampleAct(version)};
    FixtureAct corners = sampleAct(version);
    corners.events = {std::string(40, 'z'), "b.wav"};
    FixtureFrame negativeAnchor;
    negativeAnchor.anchorCount = -3;
    negativeAnchor.eventIndex = 1;
    corners.actions.push_back({{negativeAnchor, FixtureFrame{}}, -2.0f});
    fixtures.push_back(corners);
    FixtureAct noEvents = sampleAct(version);
    // Only the list is emptied: the first frame still names event 0 where the version stores an
    // index, and that must decode and be written back unchanged.
    noEvents.events.clear();
    noEvents.eventCount = -1;
    fixtures.push_back(noEvents);
    // Without actions the file is the 16-byte header, plus an event count of 0 from 0x201 on.
    FixtureAct empty;
    empty.version = version;
    fixtures.push_back(empty);
    return fixtures;
}

TEST(ActWriter, DecodedFilesComeBackByteForByte) {
    for (uint16_t version : kVersions) {
        for (const FixtureAct& fixture : roundTripFixtures(version)) {
            const std::vector<uint8_t> file = buildAct(fixture);
            ActAnimation animation;
            ASSERT_TRUE(decodeAct(file.data(), file.size(), animation)) << std::hex << version;
            std::vector<uint8_t> written;
            ASSERT_TRUE(serializeAct(animation, written));
            EXPECT_EQ(written, file) << std::hex << version;

            // Bytes after the last delay are not kept.
            std::vector<uint8_t> withTail = file;
            withTail.insert(withTail.end(), {0xDE, 0xAD});
            ASSERT_TRUE(decodeAct(withTail.data(), withTail.size(), animation));
            ASSERT_TRUE(serializeAct(animation, written));
            EXPECT_EQ(written, file) << std::hex << version;
        }
    }
}

TEST(ActWriter, DelayBitsSurviveEvenWhenNotANumber) {
    std::vector<uint8_t> file = buildAct(sampleAct(0x204));
    // The last delay becomes a signalling NaN with a payload.
    const uint8_t nan[] = {0x01, 0x00, 0xA0, 0x7F};
    // The last four bytes are the delay of the second action, here 0x7FA00001. Arithmetic on it
    // could set the quiet bit, giving 0x7FE00001, so the stored bits must be kept apart from any
    // scaling. Comparing bytes is needed too, as a NaN never equals itself.
    std::copy(std::begin(nan), std::end(nan), file.end() - 4);
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    std::vector<uint8_t> written;
    ASSERT_TRUE(serializeAct(animation, written));
    EXPECT_EQ(written, file);
}

TEST(ActWriter, RefusesAnUnknownVersion) {
    ActAnimation animation;
    animation.header[0] = 'A';
    animation.header[1] = 'C';
    animation.header[2] = 0x00;
    animation.header[3] = 0x02;  // 0x200
    std::vector<uint8_t> written;
    EXPECT_FALSE(serializeAct(animation, written));

    ScratchDirectory scratch;
    const std::string path = scratch.file("a.act");
    writeFile(path, {1, 2, 3});
    // The refusal has to leave the existing file as it was, which the next line checks.
    EXPECT_FALSE(writeAct(animation, path.c_str()));
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ActWriter, FailsWhenTheDirectoryIsMissing) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("missing/a.act");
    const std::vector<uint8_t> file = buildAct(sampleAct(0x204));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    // The writer must not create the missing directory; it reports failure, as it does for an
    // empty path.
    EXPECT_FALSE(writeAct(animation, path.c_str()));
    EXPECT_FALSE(writeAct(animation, ""));
}

}  // namespace

}  // namespace varnol
