// The file system of platform/: full paths, directories and their listing,
// and the safe replacement of a file's whole contents.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "platform/file.h"
#include "platform_fixture.h"

namespace varnol {

namespace {

TEST(PlatformFileSystem, FullPathFoldsDotsAgainstTheCurrentDirectory) {
    const std::string current = platform::currentDirectory();
    ASSERT_FALSE(current.empty());
    const std::string expected = platform::joinPath(platform::joinPath(current, "x"), "z.txt");
    // The test makes neither x nor y: the dots are folded in the text of the path, without needing
    // the directories to exist.
    EXPECT_EQ(platform::fullPath("x/./y/../z.txt"), expected);
    EXPECT_EQ(platform::fullPath(expected), expected);
    // The two dots drop the last name even though it looks like a file's.
    EXPECT_EQ(platform::fullPath(platform::joinPath(expected, "..")), platform::joinPath(current, "x"));
    // Never cut: a path the system cannot take gives nothing at all.
    EXPECT_EQ(platform::fullPath(std::string(40000, 'n')), "");
}

TEST(PlatformFileSystem, MakesAndListsDirectories) {
    PlatformScratch scratch;
    const std::string base = scratch.path().string();
    const std::string sub = platform::joinPath(base, "sub");
    EXPECT_TRUE(platform::makeDirectory(sub));
    EXPECT_TRUE(platform::makeDirectory(sub));  // already there is fine
    EXPECT_TRUE(platform::isDirectory(sub));
    writeText(platform::joinPath(base, "file.txt"), "text");
    // A name taken by a file is a failure, unlike one taken by a directory.
    EXPECT_FALSE(platform::makeDirectory(platform::joinPath(base, "file.txt")));
    // Only the last directory of a path is made; a missing parent is not filled in.
    EXPECT_FALSE(platform::makeDirectory(platform::joinPath(base, "missing/deeper")));
    EXPECT_TRUE(platform::fileExists(platform::joinPath(base, "file.txt")));
    EXPECT_FALSE(platform::isDirectory(platform::joinPath(base, "file.txt")));
    EXPECT_FALSE(platform::nameExists(platform::joinPath(base, "missing")));

    std::map<std::string, bool> listed;
    // The callback gets bare names without the directory. Collecting them in a map makes the order
    // of the listing irrelevant, and the comparison below also shows that the dot entries are left
    // out.
    EXPECT_TRUE(platform::listDirectory(base, [&](const std::string& name, bool isDirectory) {
        listed[name] = isDirectory;
    }));
    EXPECT_EQ(listed, (std::map<std::string, bool>{{"file.txt", false}, {"sub", true}}));
    EXPECT_FALSE(platform::listDirectory(platform::joinPath(base, "missing"), [](const std::string&, bool) {}));

    std::string contents;
    EXPECT_TRUE(platform::readWholeFile(platform::joinPath(base, "file.txt"), contents));
    EXPECT_EQ(contents, "text");
    EXPECT_FALSE(platform::readWholeFile(platform::joinPath(base, "missing"), contents));

    EXPECT_TRUE(platform::removeFile(platform::joinPath(base, "file.txt")));
    // Removing a file that is gone counts as a failure, not as done.
    EXPECT_FALSE(platform::removeFile(platform::joinPath(base, "file.txt")));
    EXPECT_FALSE(platform::fileExists(platform::joinPath(base, "file.txt")));
}

// The replacement leaves either the old contents or all of the new ones:
// whichever of its write-type steps fails, the old file stays as it was and
// nothing else is left in the directory.
TEST(PlatformFileSystem, ReplacementIsWholeOrNothing) {
    PlatformScratch scratch;
    const std::string path = scratch.file("a.act");
    const std::string fresh(5000, 'n');
    // Starts at a value that is neither success nor a real error, so the check for 0 shows that
    // success sets it.
    int error = -1;
    ASSERT_TRUE(platform::replaceFileAtomically(path, fresh.data(), fresh.size(), error));  // a new file
    EXPECT_EQ(error, 0);
    EXPECT_EQ(readText(path), fresh);

    writeText(path, "the old contents");
    // A failure set at the 1000th operation lies beyond what one replacement needs, so nothing
    // fails and the run only counts its steps. The count is read before the injection is turned
    // off.
    platform::injectWriteFailure(1000);
    ASSERT_TRUE(platform::replaceFileAtomically(path, fresh.data(), fresh.size(), error));
    const uint64_t steps = platform::writeOperationCount();
    platform::injectWriteFailure(0);
    EXPECT_EQ(readText(path), fresh);
    // Guards the loop below against running too few rounds to mean anything.
    ASSERT_GE(steps, 3u);

    // Each round fails a different step, from the first to the last. The bound was counted with
    // 5000 bytes but is used with 3, so both sizes must take the same number of steps; otherwise
    // the last rounds would meet no failure and replace the file.
    for (uint64_t n = 1; n <= steps; ++n) {
        writeText(path, "the old contents");
        platform::injectWriteFailure(n);
        const bool replaced = platform::replaceFileAtomically(path, "new", 3, error);
        platform::injectWriteFailure(0);
        EXPECT_FALSE(replaced) << "step " << n;
        EXPECT_EQ(error, EIO) << "step " << n;
        EXPECT_EQ(readText(path), "the old contents") << "step " << n;
        // The lone name shows that no temporary file was left behind.
        EXPECT_EQ(scratch.names(), (std::set<std::string>{"a.act"})) << "step " << n;
    }

    EXPECT_FALSE(platform::replaceFileAtomically(scratch.file("missing/a.act"), "new", 3, error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"a.act"}));
}

}  // namespace

}  // namespace varnol
