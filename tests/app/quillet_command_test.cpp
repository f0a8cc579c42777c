// quillet as a program: its usage text and exit status, and the rewrite of
// the file in place, which either replaces the file whole or leaves it.
#include "cli_fixture.h"
#include "sprites/act_animation.h"
#include "sprites/act_fixture.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::RunResult;

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class QuilletCommand : public CliTest {
protected:
    // Writes an ACT file into the current directory of the program.
    std::string place(const std::string& name, const FixtureAct& act) {
        const std::string path = work_ + "/" + name;
        cli::writeFile(path, textOf(buildAct(act)));
        return path;
    }

    RunResult quillet(const std::vector<std::string>& args) {
        RunResult result = cli::runUnderTest(cli::programUnderTest().quillet, work_, args, {});
        EXPECT_EQ(result.err, "") << "standard error of quillet";
        return result;
    }

    ActLayerView firstLayer(const std::string& path) {
        const std::vector<uint8_t> bytes = bytesOf(cli::readFile(path).value_or(""));
        ActAnimation animation;
        EXPECT_TRUE(decodeAct(bytes.data(), bytes.size(), animation)) << path;
        return animation.layerAt(0, 0, 0);
    }
};

TEST_F(QuilletCommand, UsageTextAndStatus) {
    RunResult run = quillet({});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("* THIS PROGRAM OVERWRITE YOUR ACT FILE *\n"), std::string::npos) << run.out;
    // The program names itself by its first argument.
    EXPECT_NE(run.out.find("Usage: " + cli::shownPath(cli::programUnderTest().quillet) + " -m or -c actfile ...\n"),
              std::string::npos)
        << run.out;

    const std::string path = place("aaa.act", sampleAct(0x203));
    const std::optional<std::string> before = cli::readFile(path);
    run = quillet({"-c", path, "1", "2", "3"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("Flags:\n"), std::string::npos);
    EXPECT_EQ(cli::readFile(path), before);
}

// The file is named in the forms a user gives it: absolute (on Windows with
// a drive letter and backslashes) or relative to the current directory. The
// new contents replace the old ones in place: nothing else is left in the
// directory.
TEST_F(QuilletCommand, RewritesTheFileInPlace) {
    for (const bool absolute : {true, false}) {
        const std::string path = place("aaa.act", sampleAct(0x203));
        const RunResult run = quillet({"-m", absolute ? path : "aaa.act", "2e+1", "2.5"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        const ActLayerView layer = firstLayer(path);
        EXPECT_EQ(layer.x, 200);
        EXPECT_EQ(layer.y, -7);  // -3 x 2.5 truncated toward zero
        EXPECT_EQ(layer.xScale, 5.0f);  // one scale: the old 2 x 2.5
        EXPECT_EQ(cli::listNames(work_), std::vector<std::string>{"aaa.act"});
    }
}

// A file that cannot be opened reports its full path as the system forms it.
TEST_F(QuilletCommand, MissingFileIsReportedByItsFullPath) {
    const RunResult run = quillet({"-m", "missing.act", "2", "2"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, cli::shownPath(work_ + "/missing.act") + " can not read.\n");
    EXPECT_TRUE(cli::listNames(work_).empty());
}

// A write that fails part way (here: the file-size limit) keeps the original
// whole and leaves no temporary file behind.
TEST_F(QuilletCommand, AFailedWriteIsReportedAndKeepsTheOriginal) {
    // A larger file, so that the new content cannot fit under the limit.
    FixtureAct act = sampleAct(0x205);
    act.actions[0].frames[0].layers.resize(40);
    const std::string path = place("aaa.act", act);
    const std::optional<std::string> before = cli::readFile(path);
    ASSERT_GT(before->size(), 1024u);
    // The shell ignores the signal for an oversized file, so the write itself
    // fails; the limit is one block of 512 or 1024 bytes.
    std::vector<std::string> command = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$@\"", "sh"};
    for (const std::string& part : cli::commandLine(cli::programUnderTest().quillet, {"-c", path, "1", "2", "3", "4"})) {
        command.push_back(part);
    }
    RunResult run = cli::runCommand(command, work_, {});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(cli::consoleText(run.out), cli::shownPath(path) + " can not write.\nFile is not changed.\n");
    EXPECT_EQ(cli::readFile(path), before);
    EXPECT_EQ(cli::listNames(work_), std::vector<std::string>{"aaa.act"});
}

// A file that must not be written is refused before anything changes: one
// whose mode gives its owner no write permission (also when quillet runs as
// an administrator, who could write it; for a Windows program the file has
// the read-only attribute), and one the user may not write (POSIX only: Wine
// runs only as the owner of its prefix).
struct ReadOnlyCase {
    const char* label;
    mode_t mode;
    bool unprivileged;  // run as the user nobody; the file stays root's
};

class QuilletReadOnly : public QuilletCommand, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(QuilletReadOnly, IsNotRewritten) {
    const ReadOnlyCase& c = GetParam();
    if (c.unprivileged && ::geteuid() != 0) GTEST_SKIP() << "needs to start as root to become nobody";
    if (c.unprivileged && cli::windowsPrograms()) GTEST_SKIP() << "Wine runs as the owner of its prefix only";
    const std::string path = place("aaa.act", sampleAct(0x204));
    const std::optional<std::string> before = cli::readFile(path);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // Anyone may pass through the directories and create and rename files in
    // the current one.
    for (const std::string& directory : {root_, root_ + "/a", root_ + "/a/b", work_}) {
        ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    }
    std::vector<std::string> command;
    if (c.unprivileged) command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& part : cli::commandLine(cli::programUnderTest().quillet, {"-m", path, "2", "2"})) {
        command.push_back(part);
    }
    const RunResult run = cli::runCommand(command, work_, {});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(cli::consoleText(run.out), cli::shownPath(path) + " can not write.\nFile is not changed.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(cli::readFile(path), before);
    EXPECT_EQ(cli::listNames(work_), std::vector<std::string>{"aaa.act"});
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Quillet, QuilletReadOnly,
                         ::testing::Values(ReadOnlyCase{"noWritePermission", 0444, false},
                                           ReadOnlyCase{"ownerOnlyWritable", 0644, true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace varnol
