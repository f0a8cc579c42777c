// The ACT writer's replacement of a file, where it meets POSIX: file modes,
// symbolic links and a file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "sprites/act_writer.h"
#include "sprite_files.h"

namespace varnol {

namespace {

TEST(ActWriter, ReplacesTheFileAndKeepsItsMode) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("a.act");
    writeFile(path, std::vector<uint8_t>(5000, 0xEE));  // longer than the new content
    // Set explicitly because the mode a file is created with depends on the umask, while chmod is
    // not filtered by it.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // This image has 356 bytes, so old 0xEE bytes left behind it would fail the comparison with
    // the file read back.
    const std::vector<uint8_t> file = buildAct(sampleAct(0x205));
    ActAnimation animation;
    ASSERT_TRUE(decodeAct(file.data(), file.size(), animation));
    ASSERT_TRUE(writeAct(animation, path.c_str()));
    EXPECT_EQ(readFile(path), file);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"a.act"});  // no temporary left
}


// Renaming a new file onto the link's own path would turn the link into a regular file and leave
// the target old. Both results are checked.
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
    if (child == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
        // writeAct can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the whole process, hence the child. Leaving through _exit skips the
        // destructors and exit handlers of the state copied from the parent.
        struct rlimit limit {16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(writeAct(animation, path.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit; a child killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "writeAct reported success";
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"a.act"});
}


}  // namespace

}  // namespace varnol
