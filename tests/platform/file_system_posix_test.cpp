// Paths on POSIX systems: only the slash separates.
#include <gtest/gtest.h>

#include <utility>

#include "platform/file_system.h"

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

}  // namespace
