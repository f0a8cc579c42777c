// Names that lead to something other than a regular file: a named pipe, a
// device. Every command refuses them as files it cannot open, without
// waiting on them, and leaves them where they are; an extraction with -f puts
// a file in the place of one. Unix pipes only, for this system's programs:
// every run is limited in time, so that a command that waits on a pipe fails
// its test rather than holding up the suite.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "cli_fixture.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::RunResult;

constexpr int kSeconds = 30;

bool isPipe(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

struct PipeCase {
    const char* label;
    bool quillet;         // run quillet instead of varnol
    const char* pipeAt;   // the pipe's place below ROOT/archives
    std::vector<std::string> args;  // {pipe}, {grf} and {taio} stand for those paths
    std::string out;      // the same placeholders
    int status;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.label; }

std::string replaced(std::string text, const std::map<std::string, std::string>& names) {
    for (const auto& [key, value] : names) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

class PipeAsFile : public CliTest, public ::testing::WithParamInterface<PipeCase> {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (cli::windowsPrograms()) GTEST_SKIP() << "named pipes in the file system are a POSIX thing";
    }

    RunResult runWithin(const std::string& program, const std::vector<std::string>& args) {
        RunResult result = cli::runUnderTest(program, work_, args, {}, kSeconds);
        EXPECT_FALSE(result.timedOut) << "still running after " << kSeconds << " s";
        EXPECT_EQ(cli::unexplainedErrors(result.err), "");
        return result;
    }
};

TEST_P(PipeAsFile, IsRefusedWithoutWaiting) {
    const PipeCase& c = GetParam();
    const std::string pipe = archives_ + "/" + c.pipeAt;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << pipe;
    const std::string grf = archive("base.grf", {cli::fileEntry("data\\a.txt", "aaa")});
    const std::string taio = work_ + "/taio.txt";
    cli::writeFile(taio, "1\tdata\\a.txt\n");
    const std::optional<std::string> grfBefore = cli::readFile(grf);
    const std::map<std::string, std::string> names{{"{pipe}", pipe}, {"{grf}", grf}, {"{taio}", taio}};
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(replaced(arg, names));

    const RunResult run =
        runWithin(c.quillet ? cli::programUnderTest().quillet : cli::programUnderTest().varnol, args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, replaced(c.out, names));
    EXPECT_TRUE(isPipe(pipe)) << "the pipe is gone";
    // Nothing is written beside the archives (a repack's new file included);
    // the archive that goes with the pipe is written only by -S, which
    // rewrites its index whatever the other archives are.
    EXPECT_EQ(cli::listNames(archives_).size(), 2u);
    if (std::find(c.args.begin(), c.args.end(), "-S") == c.args.end()) {
        EXPECT_EQ(cli::readFile(grf), grfBefore);
    }
}

const std::string kNotFound = "file {pipe} not found.\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, PipeAsFile,
    ::testing::Values(
        PipeCase{"list", false, "pipe.grf", {"-t", "{pipe}"}, kNotFound, 1},
        PipeCase{"extract", false, "pipe.grf", {"{pipe}"}, kNotFound, 1},
        PipeCase{"verify", false, "pipe.grf", {"-V", "{pipe}"}, kNotFound, 1},
        PipeCase{"repack, after taking the lock", false, "pipe.grf", {"-R", "{pipe}"}, kNotFound, 1},
        PipeCase{"export sprites", false, "pipe.grf", {"-X", "spr", "{pipe}"}, kNotFound, 1},
        PipeCase{"subtract from a pipe", false, "pipe.grf", {"-s", "{pipe}", "{grf}"}, kNotFound, 1},
        PipeCase{"subtract a pipe", false, "pipe.grf", {"-S", "{grf}", "{pipe}"},
                 kNotFound + "Please repack {grf}.\n", 1},
        PipeCase{"merge a pipe as the patch", false, "pipe.grf", {"-a", "{pipe}", "{grf}"}, kNotFound, 1},
        PipeCase{"merge into a pipe", false, "pipe.grf", {"-a", "{grf}", "{pipe}"},
                 kNotFound + "can not merge {grf}: no archive to patch is open.\n", 1},
        PipeCase{"the list file of -9", false, "list.txt", {"-9", "-l", "{pipe}", "-T", "{taio}"},
                 "Can't open\r\n  {pipe}\r\n", 1},
        PipeCase{"the correspondence file of -9", false, "taio.txt", {"-9", "-l", "{taio}", "-T", "{pipe}"},
                 "Can't open\r\n  {pipe}\r\n", 1},
        PipeCase{"the file of quillet", true, "pipe.act", {"-m", "{pipe}", "2", "2"},
                 "{pipe} can not read.\n", 255},
        PipeCase{"the file of quillet -c", true, "pipe.act", {"-c", "{pipe}", "1", "2", "3", "4"},
                 "{pipe} can not read.\n", 255}),
    [](const ::testing::TestParamInfo<PipeCase>& info) {
        std::string name;
        for (const char* c = info.param.label; *c != '\0'; ++c) {
            name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
        }
        return name;
    });

// A device that never ends is not read either.
TEST_F(CliTest, QuilletRefusesADevice) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "a POSIX device";
    const RunResult run = cli::runUnderTest(cli::programUnderTest().quillet, work_, {"-m", "/dev/zero", "2", "2"}, {},
                                            kSeconds);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "/dev/zero can not read.\n");
}

// A pipe below data is reported and left out; the patch holds the other
// files and is complete.
TEST_F(CliTest, MakePatchReportsAPipeBelowData) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "named pipes in the file system are a POSIX thing";
    cli::makeDirectories(work_ + "/data/sub");
    ASSERT_EQ(::mkfifo((work_ + "/data/sub/pipe").c_str(), 0644), 0);
    const RunResult patch = cli::runUnderTest(cli::programUnderTest().varnol, work_, {"-p"}, {}, kSeconds);
    EXPECT_FALSE(patch.timedOut);
    EXPECT_EQ(patch.status, 1);
    EXPECT_EQ(patch.out, "can not read data\\sub\\pipe. not added.\n");
    EXPECT_TRUE(isPipe(work_ + "/data/sub/pipe"));
    // Nothing else to add: no patch.
    EXPECT_EQ(patch.err, "data holds no file to add. update.gpf is not made.\n");
    EXPECT_FALSE(cli::exists(work_ + "/update.gpf"));
}

// An existing name is replaced with -f whatever it is; without -f it is kept.
TEST_F(CliTest, ExtractionReplacesAPipeOnlyWithForce) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "named pipes in the file system are a POSIX thing";
    const std::string grf = archive("one.grf", {cli::fileEntry("data\\x.txt", "new contents")});
    cli::makeDirectories(work_ + "/data");
    const std::string pipe = work_ + "/data/x.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

    RunResult kept = cli::runUnderTest(cli::programUnderTest().varnol, work_, {grf}, {}, kSeconds);
    EXPECT_FALSE(kept.timedOut);
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.out, "Now extract 1/1\nx.txt is exist.\n");
    EXPECT_TRUE(isPipe(pipe));

    RunResult forced = cli::runUnderTest(cli::programUnderTest().varnol, work_, {"-f", grf}, {}, kSeconds);
    EXPECT_FALSE(forced.timedOut);
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out, "Now extract 1/1\n");
    EXPECT_FALSE(isPipe(pipe));
    EXPECT_EQ(cli::readFile(pipe), "new contents");
}

}  // namespace

}  // namespace varnol
