// Paths on POSIX systems: only the slash separates; a whole file is never
// written through a symbolic link. And what a replacement keeps of the file
// it replaces, and how it meets signals.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/file.h"
#include "platform/file_create.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"
#include "platform_fixture.h"

namespace varnol {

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

// A file has one identity, whatever name reaches it, and a link at the name
// leads realFilePath to the file itself; other names are kept as given.
TEST(PosixPlatform, IdentityAndRealNameFollowTheFileNotTheName) {
    PlatformScratch scratch;
    writeText(scratch.file("a.grf"), "a");
    writeText(scratch.file("b.grf"), "b");
    ASSERT_EQ(::mkdir(scratch.file("links").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("../a.grf", scratch.file("links/a.grf").c_str()), 0);
    ASSERT_EQ(::symlink("a.grf", scratch.file("chain.grf").c_str()), 0);
    ASSERT_EQ(::symlink("chain.grf", scratch.file("chained.grf").c_str()), 0);
    const auto identityOf = [](const std::string& path) {
        platform::File file;
        platform::FileIdentity id;
        EXPECT_TRUE(file.openForReading(path) && file.identity(id)) << path;
        return id;
    };
    const platform::FileIdentity a = identityOf(scratch.file("a.grf"));
    EXPECT_TRUE(identityOf(scratch.file("links/a.grf")) == a);
    EXPECT_FALSE(identityOf(scratch.file("b.grf")) == a);

    char* real = ::realpath(scratch.file("a.grf").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string target = real;
    std::free(real);
    EXPECT_EQ(platform::realFilePath(scratch.file("links/a.grf")), target);
    EXPECT_EQ(platform::realFilePath(scratch.file("chained.grf")), target);
    EXPECT_EQ(platform::realFilePath(scratch.file("a.grf")), scratch.file("a.grf"));
    EXPECT_EQ(platform::realFilePath("relative/missing.grf"), "relative/missing.grf");
}

// A link at the name is replaced itself when replacing, and makes a new
// file fail otherwise (even a dangling one); its target is never touched.
// Both ways of writing a whole file keep that rule.
TEST(PosixPlatform, WholeFilesAreNeverWrittenThroughALink) {
    using Writer = platform::WholeFileWrite (*)(const std::string&, bool, const void*, size_t, int&);
    for (const Writer write : {Writer(platform::writeWholeFile), Writer(platform::writeCompleteFile)}) {
        for (const bool replace : {true, false}) {
            PlatformScratch scratch;
            writeText(scratch.file("target.txt"), "keep");
            std::filesystem::create_symlink(scratch.file("target.txt"), scratch.file("link.txt"));
            std::filesystem::create_symlink(scratch.file("missing.txt"), scratch.file("dangling.txt"));
            for (const char* name : {"link.txt", "dangling.txt"}) {
                int error = 0;
                const platform::WholeFileWrite outcome = write(scratch.file(name), replace, "new", 3, error);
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
}

// A file whose owner may not write it is not replaced by a complete file
// (even where the system would let an administrator), and nothing is left
// beside it.
TEST(PosixPlatform, CompleteFileKeepsAReadOnlyFile) {
    PlatformScratch scratch;
    const std::string path = scratch.file("locked.txt");
    writeText(path, "keep");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    int error = 0;
    EXPECT_EQ(platform::writeCompleteFile(path, true, "new", 3, error), platform::WholeFileWrite::notCreated);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(readText(path), "keep");
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"locked.txt"}));
}

// As root, the new file gets the old one's owner and group, and then its
// mode, so that the set-user-ID and set-group-ID bits survive the change of
// owner.
TEST(PosixPlatform, ReplacementKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    PlatformScratch scratch;
    for (const mode_t mode : {mode_t{06755}, mode_t{0640}, mode_t{04700}}) {
        const std::string path = scratch.file("tool");
        writeText(path, "old");
        ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        int error = 0;
        ASSERT_TRUE(platform::replaceFileAtomically(path, "new", 3, error)) << error;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 12345u) << mode;
        EXPECT_EQ(info.st_gid, 23456u) << mode;
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(readText(path), "new");
    }
}

// A hang-up the program ignores (as under nohup) stays ignored while a file
// is replaced: the replacement goes on to its end.
TEST(PosixPlatform, IgnoredHangupStaysIgnoredDuringAReplacement) {
    PlatformScratch scratch;
    const std::string path = scratch.file("aaa.act");
    writeText(path, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);
        platform::ReplacementFile replacement;
        if (!replacement.begin(path) || !replacement.file().writeAt(0, "new", 3)) ::_exit(2);
        ::raise(SIGHUP);
        ::_exit(replacement.commit() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readText(path), "new");
    EXPECT_EQ(scratch.names(), std::set<std::string>{"aaa.act"});
}

}  // namespace

}  // namespace varnol
