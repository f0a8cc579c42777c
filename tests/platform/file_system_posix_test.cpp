// Paths on POSIX systems: only the slash separates; a whole file is never
// written through a symbolic link.
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "platform/file_create.h"
#include "platform/file_system.h"
#include "platform_fixture.h"

namespace {

TEST(PosixPlatform, FolderOfPathSplitsAtTheLastSlashOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/user/list.txt", "/home/user"},
        {"/list.txt", "/"},
        {"work/list.txt", "work"},
        {"list.txt", ""},
        // A backslash is part of a name here.
        {"/home/user/a\\b.txt", "/home/user"},
        {"a\\b.txt", ""},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(platform::folderOfPath(path), folder) << path;
}

// A link at the name is replaced itself when replacing, and makes a new
// file fail otherwise (even a dangling one); its target is never touched.
TEST(PosixPlatform, WholeFilesAreNeverWrittenThroughALink) {
    for (const bool replace : {true, false}) {
        PlatformScratch scratch;
        writeText(scratch.file("target.txt"), "keep");
        std::filesystem::create_symlink(scratch.file("target.txt"), scratch.file("link.txt"));
        std::filesystem::create_symlink(scratch.file("missing.txt"), scratch.file("dangling.txt"));
        for (const char* name : {"link.txt", "dangling.txt"}) {
            int error = 0;
            const platform::WholeFileWrite outcome =
                platform::writeWholeFile(scratch.file(name), replace, "new", 3, error);
            EXPECT_EQ(outcome, replace ? platform::WholeFileWrite::written : platform::WholeFileWrite::notCreated)
                << name;
            EXPECT_EQ(error, replace ? 0 : EEXIST) << name;
            EXPECT_EQ(std::filesystem::is_symlink(scratch.file(name)), !replace) << name;
            if (replace) {
                EXPECT_EQ(readText(scratch.file(name)), "new") << name;
            }
        }
        EXPECT_EQ(readText(scratch.file("target.txt")), "keep");
        EXPECT_EQ(scratch.names(), (std::set<std::string>{"target.txt", "link.txt", "dangling.txt"}));
    }
}

}  // namespace
