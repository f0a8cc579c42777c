// What every updater (-a, -s, -S and -R, quillet) does the same way around
// the change itself: an interrupted replacement leaves no temporary file, one
// left by a kill is cleared by the next updater of the file, a replaced file
// keeps its owner, group and mode, and a file is refused whole when its lock
// cannot be taken or its mode denies writing. The programs run through
// tests/support/updaters_with_hooks.cpp where a test must hold a replacement
// at its commit or make the lock fail.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/merge_fixture.h"
#include "cli_fixture.h"
#include "sprites/act_animation.h"
#include "sprites/act_fixture.h"

namespace varnol {

namespace {

using mergefx::textBytes;

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::string> sortedNames(const std::string& directory) {
    std::vector<std::string> names = cli::listNames(directory);
    std::sort(names.begin(), names.end());
    return names;
}

struct Updater {
    const char* what;
    bool quillet;
    std::vector<std::string> args;
    const char* target;  // in the current directory
};

const Updater kMerge{"merge", false, {"-a", "update.gpf", "data.grf"}, "data.grf"};
const Updater kSubtract{"subtract with comparison", false, {"-s", "data.grf", "other.grf"}, "data.grf"};
const Updater kSubtractByName{"subtract by name", false, {"-S", "data.grf", "other.grf"}, "data.grf"};
const Updater kRepack{"repack", false, {"-R", "data.grf"}, "data.grf"};
const Updater kQuillet{"quillet", true, {"-m", "aaa.act", "2", "2"}, "aaa.act"};

// An updater started through the hooks program, with its standard output
// and error in files; wait() collects how it ended.
class Started {
public:
    Started(const Updater& updater, const std::string& directory, const std::vector<std::string>& environment,
            const std::string& outputs)
        : outPath_(outputs + ".out"), errPath_(outputs + ".err") {
        std::vector<std::string> command = {cli::programUnderTest().updatersWithHooks,
                                            updater.quillet ? "quillet" : "varnol"};
        command.insert(command.end(), updater.args.begin(), updater.args.end());
        pid_ = ::fork();
        if (pid_ != 0) return;
        // The signals end the program by default, whatever this process does
        // with them.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(directory.c_str()) != 0) {
            ::_exit(120);
        }
        std::vector<char*> argv;
        for (std::string& part : command) argv.push_back(part.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() {
        if (pid_ > 0) {  // never left running by a failed test
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    void signal(int number) const { ::kill(pid_, number); }

    // Waits until the program has written text to its standard error.
    bool awaitError(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (cli::readFile(errPath_).value_or("").find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The run's result: status 1000 + the signal that ended it, or its exit status.
    cli::RunResult wait() {
        cli::RunResult result;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        result.status = WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
        result.out = cli::readFile(outPath_).value_or("");
        result.err = cli::readFile(errPath_).value_or("");
        ::unlink(outPath_.c_str());
        ::unlink(errPath_.c_str());
        return result;
    }

private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

// The one name of directory that namesBefore does not hold (empty when
// there is not exactly one).
std::string newName(const std::string& directory, const std::vector<std::string>& namesBefore) {
    std::vector<std::string> added;
    for (const std::string& name : sortedNames(directory)) {
        if (!std::binary_search(namesBefore.begin(), namesBefore.end(), name)) added.push_back(name);
    }
    return added.size() == 1 ? added.front() : std::string();
}

class UpdateSafety : public cli::CliTest {
protected:
    void SetUp() override {
        cli::CliTest::SetUp();
        if (cli::windowsPrograms()) GTEST_SKIP() << "signals, owners and modes are this side's";
        const mergefx::Placed a = mergefx::file("data\\a.txt", 46, textBytes("old a"), 0x200);
        const mergefx::Placed b = mergefx::file("data\\b.txt", mergefx::endOf(a), textBytes("old b"), 0x200);
        mergefx::writeFile(work_ + "/data.grf", mergefx::layout(0x200, {a, b}));
        mergefx::writePatch(work_ + "/update.gpf", 0x200, {{"data\\a.txt", textBytes("new a")}});
        mergefx::writePatch(work_ + "/other.grf", 0x200, {{"data\\b.txt", textBytes("old b")}});
        cli::writeFile(work_ + "/aaa.act", textOf(buildAct(sampleAct(0x204))));
    }

    void reset() {
        TearDown();
        SetUp();
    }

    std::string target(const Updater& updater) const { return work_ + "/" + updater.target; }

    cli::RunResult run(const Updater& updater, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> args = {updater.quillet ? "quillet" : "varnol"};
        args.insert(args.end(), updater.args.begin(), updater.args.end());
        return cli::runProgram(cli::programUnderTest().updatersWithHooks, work_, args, environment);
    }

    // Starts the replacing updater and waits until it is held at its
    // commit, its temporary file written. That file's name in temporary
    // (empty when it did not get there).
    std::unique_ptr<Started> holdAtCommit(const Updater& updater, std::string& temporary) {
        const std::vector<std::string> before = sortedNames(work_);
        auto started = std::make_unique<Started>(updater, work_, std::vector<std::string>{"VARNOL_HOLD_AT_COMMIT=1"},
                                                 root_ + "/held");
        temporary = started->awaitError("held at commit\n") ? newName(work_, before) : std::string();
        return started;
    }
};

// SIGINT, SIGTERM and SIGHUP end a replacement without its temporary file;
// the program still ends by the signal, and the file is as it was.
TEST_F(UpdateSafety, InterruptedReplacementLeavesNoTemporaryFile) {
    for (const Updater* updater : {&kRepack, &kQuillet}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(updater->what) + ", signal " + std::to_string(signal));
            reset();
            const std::vector<std::string> namesBefore = sortedNames(work_);
            const std::string before = cli::readFile(target(*updater)).value_or("");
            std::string temporary;
            std::unique_ptr<Started> held = holdAtCommit(*updater, temporary);
            ASSERT_NE(temporary, "") << "no temporary file appeared";
            held->signal(signal);
            const cli::RunResult ended = held->wait();
            EXPECT_EQ(ended.status, 1000 + signal) << ended.out << ended.err;
            EXPECT_EQ(sortedNames(work_), namesBefore) << temporary << " is left";
            EXPECT_EQ(cli::readFile(target(*updater)).value_or(""), before);
        }
    }
}

// A replacement killed outright leaves its temporary file; the next updater
// of the same file, whichever it is, removes it, and only it.
TEST_F(UpdateSafety, NextUpdaterRemovesWhatAKilledReplacementLeft) {
    for (const Updater* next : {&kMerge, &kSubtract, &kSubtractByName, &kRepack, &kQuillet}) {
        SCOPED_TRACE(next->what);
        reset();
        const Updater& killed = next->quillet ? kQuillet : kRepack;
        std::string leftover;
        std::unique_ptr<Started> held = holdAtCommit(killed, leftover);
        ASSERT_NE(leftover, "") << "no temporary file appeared";
        held->signal(SIGKILL);
        EXPECT_EQ(held->wait().status, 1000 + SIGKILL);
        ASSERT_TRUE(cli::exists(work_ + "/" + leftover));
        // Names that are not a temporary file of this target stay.
        const std::string stem = std::string(".") + next->target + ".replace-";
        const std::vector<std::string> others = {".other.grf.replace-AbC123", std::string(next->target) + ".replace-AbC123",
                                                 stem + "AbC12", stem + "AbC1234", stem + "AbC_12"};
        for (const std::string& name : others) cli::writeFile(work_ + "/" + name, "not ours");
        const std::vector<std::string> namesLeft = sortedNames(work_);

        const cli::RunResult done = run(*next);
        EXPECT_EQ(done.status, 0) << done.out << done.err;
        std::vector<std::string> expected;
        for (const std::string& name : namesLeft) {
            if (name != leftover) expected.push_back(name);
        }
        EXPECT_EQ(sortedNames(work_), expected);
    }
}

// Replaced as root, a file owned by someone else keeps its owner, its group
// and every bit of its mode, set-user-ID and set-group-ID included.
TEST_F(UpdateSafety, ReplacedFileKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    for (const Updater* updater : {&kRepack, &kQuillet}) {
        for (const mode_t mode : {mode_t{06755}, mode_t{0640}, mode_t{02704}}) {
            SCOPED_TRACE(std::string(updater->what) + ", mode " + std::to_string(mode));
            reset();
            const std::string path = target(*updater);
            ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            const cli::RunResult done = run(*updater);
            EXPECT_EQ(done.status, 0) << done.out << done.err;
            struct stat info {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 12345u);
            EXPECT_EQ(info.st_gid, 23456u);
            EXPECT_EQ(info.st_mode & 07777, mode);
        }
    }
}

// A lock that cannot be taken for any reason but another holder (here: the
// file system keeps no locks) stops every updater before it changes
// anything, with one line and status 1.
TEST_F(UpdateSafety, LockThatCannotBeTakenRefusesEveryUpdater) {
    struct Case {
        const Updater* updater;
        std::string more;  // what the command says after the refusal
    };
    const std::vector<Case> cases = {
        {&kMerge, "can not merge update.gpf: no archive to patch is open.\n"},
        {&kSubtract, ""},
        {&kSubtractByName, ""},
        {&kRepack, ""},
        {&kQuillet, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updater->what);
        reset();
        const std::vector<std::string> namesBefore = sortedNames(work_);
        const std::string path = target(*c.updater);
        const std::string before = cli::readFile(path).value_or("");
        const cli::RunResult refused = run(*c.updater, {"VARNOL_FAIL_LOCK=" + std::to_string(ENOLCK)});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "can not open " + path + " for update: " + std::strerror(ENOLCK) +
                                   ". Nothing is changed.\n" + c.more);
        EXPECT_EQ(cli::readFile(path).value_or(""), before);
        EXPECT_EQ(sortedNames(work_), namesBefore);
    }
}

// A file whose mode lets nobody write it is refused by every updater, also
// when root, whom the system would let write it, runs them.
TEST_F(UpdateSafety, ReadOnlyFileIsRefusedByEveryUpdater) {
    struct Case {
        const Updater* updater;
        int status;
        std::string out;  // with @ for the target's full path
    };
    const std::string openRefusal = "can not open @ for update: Permission denied. Nothing is changed.\n";
    const std::vector<Case> cases = {
        {&kMerge, 1, openRefusal},
        {&kSubtract, 1, openRefusal + "Please repack @.\n"},
        {&kSubtractByName, 1, openRefusal + "Please repack @.\n"},
        {&kRepack, 1, "can not repack @: Permission denied. The archive is unchanged.\n"},
        {&kQuillet, 255, "@ can not write.\nFile is not changed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updater->what);
        reset();
        const std::string path = target(*c.updater);
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const std::vector<std::string> namesBefore = sortedNames(work_);
        const std::string before = cli::readFile(path).value_or("");
        const cli::RunResult refused = run(*c.updater);
        EXPECT_EQ(refused.status, c.status);
        std::string expected = c.out;
        for (size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + path.size())) {
            expected.replace(at, 1, path);
        }
        EXPECT_EQ(refused.out, expected);
        EXPECT_EQ(cli::readFile(path).value_or(""), before);
        EXPECT_EQ(sortedNames(work_), namesBefore);
    }
}

}  // namespace

}  // namespace varnol
