// Named pipes and devices on POSIX: every way of opening a file for reading
// refuses them at once, and never waits for a writer or reads without end.
// A regression would wait for ever: the alarm then ends the test program.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform_fixture.h"

namespace varnol {

namespace {

using platform::CreateMode;
using platform::File;

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ::alarm(60);
        pipe_ = scratch_.file("pipe");
        ASSERT_EQ(::mkfifo(pipe_.c_str(), 0644), 0);
    }
    void TearDown() override { ::alarm(0); }

    bool isPipe() const {
        struct stat info;
        return ::lstat(pipe_.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    }

    PlatformScratch scratch_;
    std::string pipe_;
};

TEST_F(SpecialFiles, AreNotOpenedForReading) {
    for (const std::string& path : {pipe_, std::string("/dev/zero"), std::string("/dev/null")}) {
        File file;
        EXPECT_FALSE(file.openForReading(path)) << path;
        EXPECT_EQ(file.lastError(), EINVAL) << path;
        EXPECT_FALSE(file.isOpen()) << path;
        EXPECT_FALSE(file.openForUpdate(path)) << path;
        EXPECT_EQ(file.lastError(), EINVAL) << path;
        std::string contents = "left";
        EXPECT_FALSE(platform::readWholeFile(path, contents)) << path;
        EXPECT_EQ(platform::openFile(path, "r"), nullptr) << path;
        EXPECT_EQ(platform::openFile(path, "rb"), nullptr) << path;
    }
    EXPECT_TRUE(isPipe());
}

// A regular file still opens every way, and a stream reads it whole.
TEST_F(SpecialFiles, RegularFilesStillOpen) {
    const std::string path = scratch_.file("text.txt");
    writeText(path, "line one\nline two\n");
    File file;
    EXPECT_TRUE(file.openForReading(path));
    EXPECT_TRUE(file.openForUpdate(path));
    ASSERT_TRUE(file.writeAt(0, "L", 1));
    EXPECT_TRUE(file.close());
    std::string contents;
    EXPECT_TRUE(platform::readWholeFile(path, contents));
    EXPECT_EQ(contents, "Line one\nline two\n");
    FILE* stream = platform::openFile(path, "r");
    ASSERT_NE(stream, nullptr);
    char line[32];
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "Line one\n");
    std::fclose(stream);
}

// Creating without following puts a regular file in the pipe's place, as it
// does for a link; creating a new file leaves the pipe alone.
TEST_F(SpecialFiles, CreatingReplacesThePipeOnlyWhenAsked) {
    File file;
    EXPECT_FALSE(file.create(pipe_, CreateMode::newOnly));
    EXPECT_EQ(file.lastError(), EEXIST);
    EXPECT_TRUE(isPipe());

    ASSERT_TRUE(file.create(pipe_, CreateMode::replaceNotFollowing));
    ASSERT_TRUE(file.writeAt(0, "data", 4));
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(isPipe());
    EXPECT_EQ(readText(pipe_), "data");
}

}  // namespace

}  // namespace varnol
