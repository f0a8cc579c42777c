/*
 * Runs the whole program in-process on ACT files in a scratch directory and checks its status, its
 * printed text and the bytes left on disk. Each test places a file at the fixture's path, runs the
 * program with command line arguments and reads the file back. Successful runs are judged by
 * decoding the result. Refused runs must leave the file byte for byte as it was, so those tests
 * keep the original bytes for comparison.
 */
#include <gtest/gtest.h>


#include <filesystem>

#include "quillet_support.h"

namespace varnol {

namespace {

ActAnimation decodeFile(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    ActAnimation animation;
    EXPECT_TRUE(decodeAct(bytes.data(), bytes.size(), animation)) << path;
    return animation;
}

// Gives each test a scratch directory and one file name in it. gtest builds a new fixture object
// per test, so no test sees a file another one wrote.
class QuilletRun : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    // Must stay below scratch: members are initialized in the order of declaration, and this
    // initializer calls scratch.
    std::string path = scratch.file("aaa.act");

    // Returns the bytes it wrote, so that a test can later check the file against them. A second
    // call replaces the file.
    std::vector<uint8_t> place(const FixtureAct& act) {
        const std::vector<uint8_t> file = buildAct(act);
        writeFile(path, file);
        return file;
    }
};

TEST_F(QuilletRun, MagnifiesAVersion204File) {
    place(sampleAct(0x204));
    // The factors are text here and go through the parser: 2e+1 is 20, so x 10 becomes 200 and the
    // x scale 2 becomes 40.
    const RunResult run = runInProcess({"-m", path, "2e+1", "2.5"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    const ActAnimation animation = decodeFile(path);
    const ActLayerView layer = animation.layerAt(0, 0, 0);
    EXPECT_EQ(layer.x, 200);
    EXPECT_EQ(layer.y, -7);  // -3 x 2.5 truncated toward zero
    EXPECT_EQ(layer.xScale, 40.0f);
    EXPECT_EQ(layer.yScale, 1.25f);
    EXPECT_EQ(animation.frameDelay(0), 400.0f);
}

TEST_F(QuilletRun, SetsColours) {
    place(sampleAct(0x202));
    RunResult run = runInProcess({"-c", path, "124", "125", "126", "127"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    ActLayerView layer = decodeFile(path).layerAt(0, 0, 0);
    EXPECT_EQ(layer.red, 0x7F);
    EXPECT_EQ(layer.alpha, 0x7C);

    // Works on the result of the first run, so the two -1 values must keep 0x7E and 0x7D from
    // there, not the sample's bytes. 300 is capped at 255, while the zero is only questioned and
    // still written.
    run = runInProcess({"-c", path, "300", "-1", "-1", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "A value is over 255.\nReset A value is 255.\nR value is ZERO. Is this correct?\n");
    layer = decodeFile(path).layerAt(0, 0, 0);
    EXPECT_EQ(layer.alpha, 255);
    EXPECT_EQ(layer.red, 0);
    EXPECT_EQ(layer.green, 0x7E);
    EXPECT_EQ(layer.blue, 0x7D);
}

TEST_F(QuilletRun, WithoutAnOptionTheFileIsWrittenBackUnchanged) {
    for (uint16_t version : {0x101, 0x201, 0x202, 0x203, 0x204, 0x205}) {
        const std::vector<uint8_t> file = place(sampleAct(version));
        std::vector<uint8_t> withTail = file;
        // Bytes after the end of the animation do not make the file unreadable, but they are not
        // carried over when it is written.
        withTail.insert(withTail.end(), {7, 7, 7});
        writeFile(path, withTail);

        RunResult run = runInProcess({path});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(readFile(path), file) << std::hex << version;  // tail dropped

        run = runInProcess({path, "-m", "2", "2"});  // options after the name are not seen
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(readFile(path), file) << std::hex << version;
    }
}

TEST_F(QuilletRun, ZeroMultiplierLeavesTheFile) {
    const std::vector<uint8_t> file = place(sampleAct(0x204));
    const RunResult run = runInProcess({"-m", path, "1", "0"});
    // The status is the return value of runQuillet itself, so it is -1 and not the value a shell
    // would show.
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.output, "x or y multiplier is ZERO.\nProgram terminate.\n");
    EXPECT_EQ(readFile(path), file);
}

TEST_F(QuilletRun, UnreadableFile) {
    const std::string missing = scratch.file("missing.act");
    RunResult run = runInProcess({"-m", missing, "2", "2"});
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.output, missing + " can not read.\n");
    // A run that fails to read must not have created the file by opening it for writing.
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::string tooLong = "/" + std::string(300, 'n');
    run = runInProcess({tooLong});
    EXPECT_EQ(run.status, -1);
    // The message names the path as cut to its buffer, one character less than kTunePathSize to
    // leave room for the terminating zero.
    EXPECT_EQ(run.output, tooLong.substr(0, kTunePathSize - 1) + " can not read.\n");
}

TEST_F(QuilletRun, FilesThatCannotBeWrittenBackFaithfullyAreLeft) {
    std::vector<std::vector<uint8_t>> rejected;
    std::vector<uint8_t> file = buildAct(sampleAct(0x204));
    // One missing byte at the very end is enough for a refusal.
    rejected.push_back(std::vector<uint8_t>(file.begin(), file.end() - 1));  // truncated
    std::vector<uint8_t> wrongMagic = file;
    wrongMagic[0] = 'Z';
    rejected.push_back(wrongMagic);
    std::vector<uint8_t> version200 = file;
    // The version's low byte is at offset 2, so 0x204 turns into 0x200.
    version200[2] = 0x00;
    rejected.push_back(version200);
    FixtureAct twoAnchors;
    twoAnchors.version = 0x205;
    FixtureFrame frame;
    frame.anchorCount = 1;
    twoAnchors.actions.push_back({{frame}, 4.0f});
    std::vector<uint8_t> anchors = buildAct(twoAnchors);
    // The fixture is built with one anchor and the second is patched in. The count at offset 60
    // becomes 2, and 16 zero bytes go in at offset 80, behind the 4-byte count and the first
    // 16-byte anchor. Count and data agree, so the refusal is not for a truncated file.
    anchors[16 + 4 + 32 + 4 + 4] = 2;
    anchors.insert(anchors.begin() + 16 + 4 + 32 + 4 + 4 + 4 + 16, 16, 0);
    rejected.push_back(anchors);
    rejected.push_back({});

    for (const std::vector<uint8_t>& bytes : rejected) {
        writeFile(path, bytes);
        // The value 1 is neither zero nor over 255, so no remark on the values mixes with the
        // expected output.
        const RunResult run = runInProcess({"-c", path, "1", "1", "1", "1"});
        EXPECT_EQ(run.status, -1);
        EXPECT_EQ(run.output, path + " is not an ACT file that can be rewritten.\nFile is not changed.\n");
        EXPECT_EQ(readFile(path), bytes);
    }
}

// The sample's y positions are -3 and 5, so a factor of 1e9 or -1e9 gives products in the
// thousands of millions, beyond 2147483647. 1e39 is too large for a float and becomes infinity.
// nan is not equal to zero, so it gets past the zero check and is refused here instead. With x at
// 1, y alone causes the refusal.
TEST_F(QuilletRun, PositionsBeyond32BitsLeaveTheFile) {
    const std::vector<uint8_t> file = place(sampleAct(0x204));
    for (const char* factor : {"1e9", "-1e9", "nan", "1e39"}) {
        const RunResult run = runInProcess({"-m", path, "1", factor});
        EXPECT_EQ(run.status, -1) << factor;
        EXPECT_EQ(run.output,
                  "Positions multiplied by x or y multiplier exceed 32 bits.\nFile is not changed.\n");
        EXPECT_EQ(readFile(path), file);
    }
}

}  // namespace

}  // namespace varnol
