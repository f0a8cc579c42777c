// Paths longer than the 259 bytes of the fixed buffers of old: each command
// acts on the file it was given, and a path the system cannot take is refused
// with a message naming it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "merge_cli_fixture.h"

namespace varnol {

using namespace mergefx;
using mergecli::runVarnol;

namespace {

// A version-2 archive of two small files.
Bytes smallArchive() {
    const Placed a = file("data\\a.txt", 46, textBytes("old a"), 0x200);
    const Placed b = file("data\\b.txt", endOf(a), textBytes("old b"), 0x200);
    return layout(0x200, {a, b});
}

// dir + "/" + a name of fill letters, padded so that the whole path has length bytes.
std::string pathOfLength(const std::string& dir, size_t length, char fill) {
    return dir + "/" + std::string(length - dir.size() - 1, fill);
}

}  // namespace

// -S, -a and archive arguments: a 263-byte path whose first 259 bytes name
// another archive. Only the named archive changes.
struct LongTargetCase {
    const char* label;
    std::vector<std::string> args;  // @L is the 263-byte path
    std::string expectedOut;        // @L as above
};

class LongArchivePath : public ::testing::TestWithParam<LongTargetCase> {};

std::string substitute(std::string text, const std::string& longPath) {
    for (size_t at = text.find("@L"); at != std::string::npos; at = text.find("@L", at + longPath.size())) {
        text.replace(at, 2, longPath);
    }
    return text;
}

TEST_P(LongArchivePath, ChangesTheArchiveNamedAndNoOther) {
    mergecli::OpenScratchDir dir;
    const std::string shortPath = pathOfLength(dir.path(), 259, 'a');
    const std::string longPath = shortPath + "long";
    ASSERT_EQ(longPath.size(), 263u);
    const Bytes original = smallArchive();
    writeFile(shortPath, original);
    writeFile(longPath, original);
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\a.txt", textBytes("new a")}});

    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(substitute(arg, longPath));
    const mergecli::Run run = runVarnol(dir.path(), args);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, substitute(GetParam().expectedOut, cli::shownPath(longPath)));
    EXPECT_EQ(readFile(shortPath), original);
    EXPECT_NE(readFile(longPath), original);
}

INSTANTIATE_TEST_SUITE_P(
    Options, LongArchivePath,
    ::testing::Values(LongTargetCase{"subtract", {"-S", "@L", "other.gpf"}, "data\\a.txt is deleted.\nPlease repack @L.\n"},
                      LongTargetCase{"merge", {"-a", "other.gpf", "@L"}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LongOutputDirectory, ExtractsIntoTheDirectoryNamed) {
    mergecli::OpenScratchDir dir;
    const std::string shortDir = pathOfLength(dir.path(), 259, 'o');
    const std::string longDir = shortDir + "long";
    ASSERT_EQ(::mkdir(shortDir.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(longDir.c_str(), 0777), 0);
    writeFile(dir.file("data.grf"), smallArchive());
    const mergecli::Run run = runVarnol(dir.path(), {"-o", longDir, "data.grf"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(readFile(longDir + "/data/a.txt"), textBytes("old a"));
    EXPECT_FALSE(std::filesystem::exists(shortDir + "/data"));
}

// Longer than any path the system takes: refused by name, nothing is done.
struct TooLongCase {
    const char* label;
    std::vector<std::string> args;  // @P is the over-long path
    std::string expectedOut;
};

class PathTooLong : public ::testing::TestWithParam<TooLongCase> {};

TEST_P(PathTooLong, IsRefusedWithItsName) {
    mergecli::OpenScratchDir dir;
    const Bytes original = smallArchive();
    writeFile(dir.file("data.grf"), original);
    const std::string tooLong = dir.path() + "/" + std::string(5000, 'x');
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(arg == "@P" ? tooLong : arg);
    const mergecli::Run run = runVarnol(dir.path(), args);
    EXPECT_EQ(run.status, 1);
    std::string expected = GetParam().expectedOut;
    expected.replace(expected.find("@P"), 2, cli::shownPath(tooLong));
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(readFile(dir.file("data.grf")), original);
}

INSTANTIATE_TEST_SUITE_P(
    Options, PathTooLong,
    ::testing::Values(
        TooLongCase{"outputDirectory", {"-o", "@P", "data.grf"}, "can not use @P: the path is too long.\n"},
        TooLongCase{"subtractBase", {"-S", "@P", "data.grf"}, "can not use @P: the path is too long.\n"},
        TooLongCase{"archiveArgument", {"-t", "@P"}, "can not use @P: the path is too long.\n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace varnol
