// What an interrupt (SIGINT, SIGTERM, SIGHUP) does to the commands that
// write files. The signal is raised where the nth write-type operation of
// the run starts (tests/support/updaters_with_hooks.cpp), for every n the
// run has, so that no point of the run goes untried and no test waits on a
// clock.
//
// An update in place (-a, -s, -S) stops between two writes, puts the archive
// back byte for byte, removes its journal, says so in one line on standard
// error and ends by the signal. The commands that write new files (-p, -P,
// -9, the reports of -t -k) end by the signal at once, leaving no temporary
// file and no half-made output: each output is either what it was before or
// complete.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/merge_fixture.h"
#include "cli_fixture.h"

namespace varnol {

namespace {

using mergefx::textBytes;

// More write-type operations than any of these runs has.
constexpr uint64_t kMostOperations = 2000;

std::string textOf(const mergefx::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names whose contents differ between two snapshots, or that only one
// holds (a failure shows names, not megabytes).
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string names;
    for (const auto& [name, contents] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second != contents) names += name + " ";
    }
    for (const auto& [name, contents] : b) {
        if (!a.count(name)) names += name + " ";
    }
    return names;
}

class Interrupted : public cli::CliTest {
protected:
    void SetUp() override {
        cli::CliTest::SetUp();
        if (cli::windowsPrograms()) {
            GTEST_SKIP() << "the console events of a Windows program cannot be raised at a chosen write under Wine";
        }
    }

    cli::RunResult runAt(const std::vector<std::string>& args, uint64_t n, int signal) {
        std::vector<std::string> all = {"varnol"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<std::string> environment;
        if (n > 0) {
            environment = {"VARNOL_SIGNAL_AT=" + std::to_string(n), "VARNOL_SIGNAL=" + std::to_string(signal)};
        }
        return cli::runProgram(cli::programUnderTest().updatersWithHooks, work_, all, environment);
    }

    // Every file of the current directory with its contents.
    std::map<std::string, std::string> files() const { return cli::snapshot(work_); }
};

// ---- updates in place ----

struct UpdateCase {
    const char* what;
    std::vector<std::string> args;
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.what; }

class InterruptedUpdate : public Interrupted, public ::testing::WithParamInterface<UpdateCase> {
protected:
    void SetUp() override {
        Interrupted::SetUp();
        if (IsSkipped()) return;
        // Entries large enough that their data takes several writes, and a
        // patch that replaces one in its place, adds one and grows another.
        const mergefx::Placed a = mergefx::file("data\\a.bin", 46, mergefx::noise(200000, 1), 0x200);
        const mergefx::Placed b = mergefx::file("data\\b.txt", mergefx::endOf(a), textBytes("old b"), 0x200);
        const mergefx::Placed c = mergefx::file("data\\c.bin", mergefx::endOf(b), mergefx::noise(150000, 2), 0x200);
        mergefx::writeFile(work_ + "/data.grf", mergefx::layout(0x200, {a, b, c}));
        mergefx::writePatch(work_ + "/update.gpf", 0x200,
                            {{"data\\a.bin", mergefx::noise(190000, 3)},
                             {"data\\c.bin", mergefx::noise(400000, 4)},
                             {"data\\new.bin", mergefx::noise(120000, 5)}});
        mergefx::writePatch(work_ + "/other.grf", 0x200,
                            {{"data\\a.bin", mergefx::noise(200000, 1)}, {"data\\b.txt", textBytes("old b")}});
    }

    std::string archive() const { return cli::readFile(work_ + "/data.grf").value_or("<missing>"); }
};

TEST_P(InterruptedUpdate, PutsTheArchiveBackAndEndsByTheSignal) {
    const std::map<std::string, std::string> before = files();
    // The whole run, to know the archive it makes; then the old one again.
    const cli::RunResult clean = runAt(GetParam().args, 0, 0);
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    const std::string updated = archive();
    ASSERT_NE(updated, before.at("data.grf"));
    cli::writeFile(work_ + "/data.grf", before.at("data.grf"));

    const std::string rolledBack = work_ + "/data.grf: interrupted; the update is rolled back, nothing is changed.\n";
    std::vector<uint64_t> rolledBackAt;
    uint64_t n = 1;
    for (; n < kMostOperations; ++n) {
        SCOPED_TRACE("SIGINT at write operation " + std::to_string(n));
        const cli::RunResult run = runAt(GetParam().args, n, SIGINT);
        if (run.status == 0) break;  // the run has fewer operations
        ASSERT_EQ(run.status, 1000 + SIGINT) << run.out << run.err;
        const std::map<std::string, std::string> after = files();
        EXPECT_FALSE(after.count("data.grf-journal")) << "the journal is left";
        if (archive() == before.at("data.grf")) {
            // Ended before the update began, or stopped and put back.
            if (run.err == rolledBack) rolledBackAt.push_back(n);
            EXPECT_TRUE(run.err == rolledBack || run.err.empty()) << run.err;
            EXPECT_EQ(differences(after, before), "");
        } else {
            // Only once the archive is complete does the signal find it changed.
            EXPECT_TRUE(archive() == updated) << "the archive is half-updated";
            EXPECT_EQ(run.err, "");
            cli::writeFile(work_ + "/data.grf", before.at("data.grf"));
        }
        EXPECT_EQ(differences(files(), before), "") << "nothing but the archive may change";
    }
    ASSERT_LT(n, kMostOperations);
    EXPECT_TRUE(archive() == updated) << "a run the signal does not reach updates the archive";
    // The update wrote a good many times; most of them could be put back.
    ASSERT_GE(rolledBackAt.size(), 3u);

    // SIGTERM and SIGHUP do the same, midway through.
    const uint64_t midway = rolledBackAt[rolledBackAt.size() / 2];
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal) + " at write operation " + std::to_string(midway));
        cli::writeFile(work_ + "/data.grf", before.at("data.grf"));
        const cli::RunResult run = runAt(GetParam().args, midway, signal);
        EXPECT_EQ(run.status, 1000 + signal) << run.out << run.err;
        EXPECT_EQ(run.err, rolledBack);
        EXPECT_EQ(differences(files(), before), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Interrupted, InterruptedUpdate,
    ::testing::Values(UpdateCase{"merge", {"-a", "update.gpf", "data.grf"}},
                      UpdateCase{"subtract with comparison", {"-s", "data.grf", "other.grf"}},
                      UpdateCase{"subtract by name", {"-S", "data.grf", "other.grf"}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return "case" + std::to_string(info.index); });

// ---- new files ----

struct NewFilesCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> outputs;  // the files the run writes
};

void PrintTo(const NewFilesCase& c, std::ostream* os) { *os << c.what; }

class InterruptedWriting : public Interrupted, public ::testing::WithParamInterface<NewFilesCase> {
protected:
    void SetUp() override {
        Interrupted::SetUp();
        if (IsSkipped()) return;
        cli::makeDirectories(work_ + "/data/sub");
        cli::writeFile(work_ + "/data/one.bin", textOf(mergefx::noise(300000, 7)));
        cli::writeFile(work_ + "/data/sub/two.txt", "two");
        cli::writeFile(work_ + "/data/sub/three.bin", textOf(mergefx::noise(200000, 8)));
        cli::writeFile(work_ + "/list.txt", "1\tdata\\one.bin\n2\tdata\\two.txt\n");
        cli::writeFile(work_ + "/taio.txt", "1\tdata/one.bin\n2\tdata/sub/two.txt\n");
        std::vector<mergefx::Placed> entries;
        uint32_t offset = 46;
        for (int i = 0; i < 400; ++i) {
            entries.push_back(mergefx::file("data\\entry" + std::to_string(i) + ".txt", offset, textBytes("x"), 0x200));
            offset = mergefx::endOf(entries.back());
        }
        mergefx::writeFile(work_ + "/many.grf", mergefx::layout(0x200, entries));
    }
};

TEST_P(InterruptedWriting, LeavesEachOutputAsItWasOrComplete) {
    const NewFilesCase& c = GetParam();
    // An older output of every name, which -f (or the command itself) replaces.
    for (const std::string& output : c.outputs) cli::writeFile(work_ + "/" + output, "an older " + output);
    const std::map<std::string, std::string> before = files();
    const cli::RunResult clean = runAt(c.args, 0, 0);
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    const std::map<std::string, std::string> complete = files();
    const auto restore = [&] {
        for (const std::string& output : c.outputs) cli::writeFile(work_ + "/" + output, before.at(output));
    };
    restore();

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        uint64_t n = 1;
        for (; n < kMostOperations; ++n) {
            SCOPED_TRACE("signal " + std::to_string(signal) + " at write operation " + std::to_string(n));
            const cli::RunResult run = runAt(c.args, n, signal);
            if (run.status == 0) break;
            ASSERT_EQ(run.status, 1000 + signal) << run.out << run.err;
            std::map<std::string, std::string> after = files();
            for (const std::string& output : c.outputs) {
                const std::string& now = after[output];
                EXPECT_TRUE(now == before.at(output) || now == complete.at(output)) << output << " is half-made";
                after.erase(output);
            }
            std::map<std::string, std::string> others = before;
            for (const std::string& output : c.outputs) others.erase(output);
            EXPECT_EQ(differences(after, others), "") << "a temporary file is left";
            restore();
        }
        ASSERT_LT(n, kMostOperations);
        ASSERT_GT(n, 2u) << "the run writes more than once";
        EXPECT_EQ(differences(files(), complete), "");
        restore();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Interrupted, InterruptedWriting,
    ::testing::Values(NewFilesCase{"-p", {"-f", "-p"}, {"update.gpf"}},
                      NewFilesCase{"-P", {"-f", "-P"}, {"update.gpf"}},
                      NewFilesCase{"-9", {"-9", "-l", "list.txt", "-T", "taio.txt"}, {"update.gpf"}},
                      NewFilesCase{"-t -k", {"-t", "-k", "many.grf"}, {"filelist.txt", "hangle.html"}}),
    [](const ::testing::TestParamInfo<NewFilesCase>& info) { return "case" + std::to_string(info.index); });

// A -p that is killed outright (SIGKILL, which no program can catch) leaves
// no update.gpf, only its temporary file; the next -p, seeing no
// update.gpf, writes a complete patch.
TEST_F(Interrupted, KilledPatchLeavesNoUpdateGpfAndTheNextRunMakesIt) {
    cli::makeDirectories(work_ + "/data");
    cli::writeFile(work_ + "/data/one.bin", textOf(mergefx::noise(300000, 9)));
    cli::writeFile(work_ + "/data/two.txt", "two");
    const cli::RunResult clean = runAt({"-p"}, 0, 0);
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    const std::string complete = cli::readFile(work_ + "/update.gpf").value_or("");
    ASSERT_GT(complete.size(), 300000u);
    ASSERT_EQ(::unlink((work_ + "/update.gpf").c_str()), 0);

    const cli::RunResult killed = runAt({"-p"}, 3, SIGKILL);
    EXPECT_EQ(killed.status, 1000 + SIGKILL);
    EXPECT_FALSE(cli::exists(work_ + "/update.gpf"));
    const cli::RunResult rerun = runAt({"-p"}, 0, 0);
    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    EXPECT_EQ(rerun.out, clean.out);
    EXPECT_TRUE(cli::readFile(work_ + "/update.gpf").value_or("") == complete) << "the rerun's patch is not complete";
}

}  // namespace

}  // namespace varnol
