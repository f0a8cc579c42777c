/*
 * Checks that a decoded animation serialises to the very bytes it came from, and that writeAct
 * puts those bytes on disk without harming what was there. The first tests stay in memory and use
 * the input file as the expected output. The later ones work in a scratch directory and look at
 * content, mode, links and leftover files after a success or a failure. The failing write runs in
 * a child process, because the limit that causes it applies to the whole process.
 */
#include "quillet/act_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "quillet_support.h"

namespace {

// The versions that must survive a round trip. 0x200 is not among them and has to be refused.
const uint16_t kVersions[] = {0x101, 0x201, 0x202, 0x203, 0x204, 0x205};

// Files that use the corners of the layout: events with and without a
// terminator, negative counts, frames without layers or anchors.
std::vector<FixtureAct> roundTripFixtures(uint16_t version) {
    std::vector<FixtureAct> fixtures = {sampleAct(version)};
    FixtureAct corners = sampleAct(version);
    corners.events = {std::string(40, 'z'), "b.wav"};
    FixtureFrame negativeAnchor;
    // The count is negative while the frame holds no anchors. It must be written back as -3;
    // turning it into 0 on the way would break the byte comparison.
    negativeAnchor.anchorCount = -3;
    negativeAnchor.eventIndex = 1;
    corners.actions.push_back({{negativeAnchor, FixtureFrame{}}, -2.0f});
    fixtures.push_back(corners);
    FixtureAct noEvents = sampleAct(version);
    noEvents.events.clear();
    // The same for events: an empty list whose stored count is -1, which cannot be recovered from
    // the size of the list.
    noEvents.eventCount = -1;
    fixtures.push_back(noEvents);
    // Only the version is set, which gives a file without any actions.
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
            // The animation from the first decode is used again, so decodeAct has to replace the
            // old content rather than add to it.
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
    // Little endian, these bytes are 0x7FA00001: the exponent bits are all set and the top
    // fraction bit is clear, which makes the NaN signalling. Arithmetic on it may set that bit and
    // give 0x7FE00001, so the delay has to travel as raw bits. The bytes are compared because a
    // NaN never equals itself.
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
    // The version is stored low byte first, so 0x00, 0x02 reads as 0x200.
    animation.header[2] = 0x00;
    animation.header[3] = 0x02;  // 0x200
    std::vector<uint8_t> written;
    EXPECT_FALSE(serializeAct(animation, written));

    ScratchDirectory scratch;
    const std::string path = scratch.file("a.act");
    // The file exists beforehand to show that the refusal comes before anything of the target is
    // lost.
    writeFile(path, {1, 2, 3});
    EXPECT_FALSE(writeAct(animation, path.c_str()));
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ActWriter, ReplacesTheFileAndKeepsItsMode) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("a.act");
    writeFile(path, std::vector<uint8_t>(5000, 0xEE));  // longer than the new content
    // A mode that a newly created file is unlikely to get by default, so a replacement file must
    // have taken it over from the old one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    const std::vector<uint8_t> file = buildAct(sampleAct(0x205));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    ASSERT_TRUE(writeAct(animation, path.c_str()));
    EXPECT_EQ(readFile(path), file);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"a.act"});  // no temporary left
}

// Renaming a new file over the link's own name would replace the link and leave the target old.
// Both are therefore checked: the link is still a link, and the target has the new bytes.
TEST(ActWriter, WritesThroughASymbolicLink) {
    ScratchDirectory scratch;
    const std::string target = scratch.file("real.act");
    const std::string link = scratch.file("link.act");
    writeFile(target, {0});
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    const std::vector<uint8_t> file = buildAct(sampleAct(0x203));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    ASSERT_TRUE(writeAct(animation, link.c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), file);
}

TEST(ActWriter, FailsWhenTheDirectoryIsMissing) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("missing/a.act");
    const std::vector<uint8_t> file = buildAct(sampleAct(0x204));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    EXPECT_FALSE(writeAct(animation, path.c_str()));
    // An empty path must come back as a plain failure too.
    EXPECT_FALSE(writeAct(animation, ""));
}

TEST(ActWriter, AFailedWriteLeavesTheOriginal) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("a.act");
    const std::vector<uint8_t> original(3000, 0x42);
    writeFile(path, original);
    const std::vector<uint8_t> file = buildAct(sampleAct(0x205));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));

    // In a child whose files may not grow past 16 bytes, every write of the
    // new content fails half way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, 0 meaning that writeAct failed as it should. It
    // leaves with _exit so that the exit handlers and unflushed output inherited from the test
    // program do not run or appear twice.
    if (child == 0) {
        // Going past the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write returns an error that writeAct can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(writeAct(animation, path.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit; a child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "writeAct reported success";
    EXPECT_EQ(readFile(path), original);
    // The half-written temporary must be gone as well.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"a.act"});
}

}  // namespace
