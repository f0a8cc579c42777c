// Updates that cannot collide: -a, -s, -S and quillet lock the file they
// change for the whole update. A second updater of the same file is refused
// with one line and status 1 and leaves the file alone; readers go on as
// before. The lock is held here by the test itself, so that the refusal is
// certain; the races at the end start two updaters at once.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/merge_fixture.h"
#include "cli_fixture.h"
#include "sprites/act_animation.h"
#include "sprites/act_fixture.h"
#include "platform/file_lock.h"

namespace varnol {

namespace {

using mergefx::Bytes;
using mergefx::textBytes;

// Takes the plain path and applies shownPath itself, so callers must not pass a path already
// converted.
std::string busyLine(const std::string& path) {
    return cli::shownPath(path) + " is busy: another program is updating it. Nothing is changed.\n";
}

// cli::readFile and cli::writeFile deal in strings, the archive and act builders in byte vectors.
// The length comes from the iterators, so zero bytes are kept.
std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An entry that cannot be read gives a marker text, so that the caller's comparison fails and
// shows it instead of the test stopping here.
std::string contentsOf(ArchiveSet& set, const std::string& name) {
    if (!set.readEntry(name.c_str())) return "<unreadable>";
    return std::string(reinterpret_cast<const char*>(set.entryData()), set.entryDataLength());
}

// Sorted, so that two listings of the same directory are equal whatever order listNames returns.
std::vector<std::string> sortedNames(const std::string& directory) {
    std::vector<std::string> names = cli::listNames(directory);
    std::sort(names.begin(), names.end());
    return names;
}

// The x of the first layer serves as a measure of how often the file was doubled. A missing file
// becomes empty text and is left to decodeAct to refuse; an animation without actions gives 0,
// which no caller expects.
int32_t firstLayerX(const std::string& path) {
    const std::string text = cli::readFile(path).value_or("");
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    ActAnimation animation;
    EXPECT_TRUE(decodeAct(bytes.data(), bytes.size(), animation)) << path;
    return animation.actions.empty() ? 0 : animation.layerAt(0, 0, 0).x;
}

// A program started in directory with its standard output in outPath;
// finish() waits for it.
struct Started {
    pid_t pid = -1;
    // finish() reads this file and then deletes it, so two programs running at once need different
    // paths.
    std::string outPath;
};

// Returns as soon as the child is forked, which lets two programs overlap. Each result must be
// passed to finish() once, or the child is not reaped and its output file stays.
Started start(const std::string& program, const std::string& directory, const std::vector<std::string>& args,
              const std::string& outPath) {
    std::vector<std::string> command = cli::commandLine(program, args);
    std::vector<char*> argv;
    // argv points into the strings of command, so command must not change between here and execv.
    // The null pointer added after the loop ends the list, as execv requires.
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Started started;
    started.outPath = outPath;
    started.pid = ::fork();
    if (started.pid == 0) {
        // The output file is opened before chdir, so a relative outPath would be taken from the
        // test's directory and not from the program's. Status 120 means this preparation failed
        // and 121 that the program could not be started; _exit keeps the child from running the
        // test's own exit handlers.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || ::dup2(out, 1) < 0 || ::chdir(directory.c_str()) != 0) ::_exit(120);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    return started;
}

cli::RunResult finish(const Started& started) {
    cli::RunResult result;
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    // A program ended by a signal gives 1000 plus its number, for example 1009 for signal 9, which
    // cannot be taken for an exit status of 0 to 255.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    // Read only after waitpid, when the program has written all its output.
    result.out = cli::consoleText(cli::readFile(started.outPath).value_or(""));
    ::unlink(started.outPath.c_str());
    return result;
}

// Gives each test small targets and sources in work_, chosen so that the merge and both
// subtractions have something to change in data.grf.
class UpdateLock : public cli::CliTest {
protected:
    void SetUp() override {
        cli::CliTest::SetUp();
        const mergefx::Placed a = mergefx::file("data\\a.txt", 46, textBytes("old a"), 0x200);
        const mergefx::Placed b = mergefx::file("data\\b.txt", mergefx::endOf(a), textBytes("old b"), 0x200);
        mergefx::writeFile(work_ + "/data.grf", mergefx::layout(0x200, {a, b}));
        mergefx::writePatch(work_ + "/update.gpf", 0x200, {{"data\\a.txt", textBytes("new a")}});
        // b.txt has the same name and contents as in data.grf, so -s removes it as well as -S.
        mergefx::writePatch(work_ + "/other.grf", 0x200, {{"data\\b.txt", textBytes("old b")}});
        cli::writeFile(work_ + "/aaa.act", textOf(buildAct(sampleAct(0x204))));
    }

    // A refusal must appear on standard output alone: anything on standard error fails the test,
    // though the result is still returned for the other checks.
    cli::RunResult runProgram(const std::string& program, const std::vector<std::string>& args) {
        cli::RunResult result = cli::runUnderTest(program, work_, args, {});
        EXPECT_EQ(result.err, "");
        return result;
    }
};

struct UpdaterCase {
    const char* what;
    // Chooses the program: quillet if true, varnol if false.
    bool quillet;
    std::vector<std::string> args;
    // The file the command changes, and so the one the test locks and compares.
    std::string target;  // in the current directory
};

// The vector is static, so each call returns the same objects; the test below relies on that when
// it compares addresses.
const std::vector<UpdaterCase>& updaterCases() {
    static const std::vector<UpdaterCase> cases = {
        {"merge", false, {"-a", "update.gpf", "data.grf"}, "data.grf"},
        {"subtract with comparison", false, {"-s", "data.grf", "other.grf"}, "data.grf"},
        {"subtract by name", false, {"-S", "data.grf", "other.grf"}, "data.grf"},
        {"repack", false, {"-R", "data.grf"}, "data.grf"},
        {"quillet -m", true, {"-m", "aaa.act", "2", "2"}, "aaa.act"},
        {"quillet -c", true, {"-c", "aaa.act", "1", "2", "3", "4"}, "aaa.act"},
    };
    return cases;
}

// Each command runs twice, first against a lock held by the test and then without it. The second
// run proves that the lock caused the refusal, and not a command that could never have worked.
TEST_F(UpdateLock, SecondUpdaterIsRefusedAndTouchesNothing) {
    if (cli::windowsPrograms()) {
        GTEST_SKIP() << "this side's lock is not Wine's; the Windows lock is tested by the platform tests";
    }
    for (const UpdaterCase& updater : updaterCases()) {
        SCOPED_TRACE(updater.what);
        // Found by address: the first case uses the directory gtest has just set up. The later
        // ones rebuild it by hand, because the command before them has really changed its target.
        if (&updater != &updaterCases().front()) {  // a fresh directory for each
            TearDown();
            SetUp();
        }
        const std::string target = work_ + "/" + updater.target;
        const std::string before = cli::readFile(target).value_or("");
        // Taken before the refused run, so that a temporary or journal file it left behind would
        // show up as an extra name.
        const std::vector<std::string> namesBefore = sortedNames(work_);
        const std::string program =
            updater.quillet ? cli::programUnderTest().quillet : cli::programUnderTest().varnol;
        {
            // The lock lasts until the end of this block; the run after the block needs it
            // released.
            platform::FileLock held;
            // Without the lock the command would simply succeed, so the test stops here if it was
            // not obtained.
            ASSERT_EQ(held.lock(target), platform::LockResult::locked);
            const cli::RunResult refused = runProgram(program, updater.args);
            EXPECT_EQ(refused.status, 1);
            EXPECT_EQ(refused.out, busyLine(target));
            EXPECT_EQ(cli::readFile(target).value_or(""), before);
            EXPECT_EQ(sortedNames(work_), namesBefore) << "no file left beside the target";
        }
        // Once the lock is free, the same command does its work.
        const cli::RunResult done = runProgram(program, updater.args);
        EXPECT_EQ(done.status, 0) << done.out;
        // (A compact archive repacks to the same bytes.)
        if (updater.args.front() != "-R") {
            EXPECT_NE(cli::readFile(target).value_or(""), before);
        }
    }
}

// Readers take no lock: an archive being updated can still be listed,
// extracted, and merged into another archive as its patch.
TEST_F(UpdateLock, ReadersAreNotHeldUp) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "this side's lock is not Wine's";
    const std::string archive = work_ + "/data.grf";
    const std::string patch = work_ + "/update.gpf";
    platform::FileLock archiveLock;
    platform::FileLock patchLock;
    // Both locks stay held to the end of the test, so all three commands below run against locked
    // files.
    ASSERT_EQ(archiveLock.lock(archive), platform::LockResult::locked);
    ASSERT_EQ(patchLock.lock(patch), platform::LockResult::locked);

    cli::RunResult run = runProgram(cli::programUnderTest().varnol, {"-t", "data.grf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "1\tdata\\a.txt\n2\tdata\\b.txt\n");
    cli::makeDirectories(work_ + "/out");
    run = runProgram(cli::programUnderTest().varnol, {"-o", "out", "data.grf"});
    EXPECT_EQ(run.status, 0) << run.out;
    // The backslash in the entry name becomes a directory on disk: data\a.txt is extracted to
    // out/data/a.txt.
    EXPECT_EQ(cli::readFile(work_ + "/out/data/a.txt"), "old a");
    // other.grf is free; the locked update.gpf is only read.
    run = runProgram(cli::programUnderTest().varnol, {"-a", "update.gpf", "other.grf"});
    EXPECT_EQ(run.status, 0) << run.out;
    ArchiveSet merged;
    ASSERT_EQ(merged.openArchive((work_ + "/other.grf").c_str()), OpenResult::opened);
    // other.grf held only b.txt before, so this text can only have come from the locked patch.
    EXPECT_EQ(contentsOf(merged, "data\\a.txt"), "new a");
}

// Two merges into one archive at once: each either finishes or is refused
// as busy, and the archive holds a valid index with the work of every merge
// that finished (a merge never writes from an index another one replaced).
TEST_F(UpdateLock, TwoMergesStartedAtOnce) {
    const int rounds = cli::windowsPrograms() ? 2 : 4;
    std::vector<std::pair<std::string, Bytes>> first;
    std::vector<std::pair<std::string, Bytes>> second;
    // The two patches share no names, so each finished merge adds exactly 1000 entries and its
    // work can be told from the other's.
    for (int i = 0; i < 1000; ++i) {
        first.push_back({"data\\one\\" + std::to_string(i) + ".txt", textBytes("one " + std::to_string(i))});
        second.push_back({"data\\two\\" + std::to_string(i) + ".txt", textBytes("two " + std::to_string(i))});
    }
    mergefx::writePatch(work_ + "/one.gpf", 0x200, first);
    mergefx::writePatch(work_ + "/two.gpf", 0x200, second);
    const std::string archive = work_ + "/data.grf";
    const std::string original = cli::readFile(archive).value_or("");
    int refusals = 0;
    for (int round = 0; round < rounds; ++round) {
        // Every round starts again from the two original entries; the entry count below depends on
        // it.
        cli::writeFile(archive, original);
        const Started a = start(cli::programUnderTest().varnol, work_, {"-a", "one.gpf", "data.grf"}, root_ + "/a.out");
        const Started b = start(cli::programUnderTest().varnol, work_, {"-a", "two.gpf", "data.grf"}, root_ + "/b.out");
        // Both programs must have ended before the archive is opened, or the check could meet an
        // update still under way.
        const cli::RunResult ra = finish(a);
        const cli::RunResult rb = finish(b);
        ArchiveSet check;
        ASSERT_EQ(check.openArchive(archive.c_str()), OpenResult::opened) << "round " << round;
        int finished = 0;
        for (const auto& [result, files] : {std::pair{ra, &first}, std::pair{rb, &second}}) {
            if (result.status == 1) {
                EXPECT_EQ(result.out, busyLine(archive));
                ++refusals;
                // A refused merge must leave nothing behind; its first name stands for the rest.
                EXPECT_EQ(check.findEntry(files->front().first.c_str()), nullptr);
                continue;
            }
            ASSERT_EQ(result.status, 0) << result.out;
            ++finished;
            // Every 99th entry is read, from 0 to 990, which makes 11 samples across each patch.
            for (size_t i = 0; i < files->size(); i += 99) {
                EXPECT_EQ(contentsOf(check, (*files)[i].first), textOf((*files)[i].second));
            }
        }
        // Refusing both would also keep the archive valid, so at least one merge has to get
        // through.
        EXPECT_GE(finished, 1) << "round " << round;
        // One finished merge gives 1002 entries and two give 2002. If the second had started from
        // the index as it was before the first, 1000 would be missing.
        EXPECT_EQ(check.entryCount(), 2 + 1000 * finished);
        EXPECT_EQ(contentsOf(check, "data\\b.txt"), "old b");
    }
    // How many merges are refused depends on timing, so the number is printed and not checked.
    std::printf("merges refused as busy: %d of %d\n", refusals, 2 * rounds);
}

// Two quillets doubling the same file at once: every rewrite that finished
// counts, none is lost.
TEST_F(UpdateLock, TwoQuilletsStartedAtOnce) {
    const int rounds = cli::windowsPrograms() ? 2 : 10;
    const std::string path = work_ + "/aaa.act";
    const std::string original = cli::readFile(path).value_or("");
    const std::vector<std::string> namesBefore = sortedNames(work_);
    for (int round = 0; round < rounds; ++round) {
        // Puts the layer's x back to 10, so that the factor counts this round only.
        cli::writeFile(path, original);
        const Started a = start(cli::programUnderTest().quillet, work_, {"-m", "aaa.act", "2", "2"}, root_ + "/a.out");
        const Started b = start(cli::programUnderTest().quillet, work_, {"-m", "aaa.act", "2", "2"}, root_ + "/b.out");
        int factor = 1;
        // The braced list is built before the loop body runs, so both programs have ended by the
        // first check.
        for (const cli::RunResult& result : {finish(a), finish(b)}) {
            if (result.status == 1) {
                EXPECT_EQ(result.out, busyLine(path));
            } else {
                EXPECT_EQ(result.status, 0) << result.out;
                factor *= 2;
            }
        }
        EXPECT_GE(factor, 2);
        // One finished run gives 20, two give 40. If both finished but one overwrote the other's
        // work, the file would hold 20 where 40 is expected.
        EXPECT_EQ(firstLayerX(path), 10 * factor) << "round " << round;
        EXPECT_EQ(sortedNames(work_), namesBefore) << "no file left beside the target";
    }
}

}  // namespace

}  // namespace varnol
