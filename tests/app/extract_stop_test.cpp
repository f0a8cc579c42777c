// An extraction ended at once at every write in turn, as a kill would end
// it, on several threads: whatever files it leaves hold all their data, and
// a second run without -f completes the tree, never keeping an unfinished
// file. The stopped runs use varnol with the write-failure hook
// (tests/support/varnol_with_write_faults.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iterator>
#include <map>

#include "cli_fixture.h"
#include "merge_cli_fixture.h"
#include "platform/file.h"

namespace varnol {

using namespace mergefx;

namespace {

// A Windows program writes each file under a temporary name beside it
// (".NAME.N~") and a stop there cannot remove it; elsewhere the file has no
// name until it is complete, and nothing of the sort may be left.
std::map<std::string, std::string> withoutTemporaries(std::map<std::string, std::string> tree) {
    if (!cli::windowsPrograms()) return tree;
    for (auto it = tree.begin(); it != tree.end();) {
        const size_t slash = it->first.rfind('/');
        const std::string last = it->first.substr(slash == std::string::npos ? 0 : slash + 1);
        const bool temporary = last.size() > 2 && last.front() == '.' && last.back() == '~';
        it = temporary ? tree.erase(it) : std::next(it);
    }
    return tree;
}

TEST(ExtractStopped, LeavesOnlyCompleteFilesAndTheNextRunFinishes) {
    mergecli::OpenScratchDir dir;
    std::vector<std::pair<std::string, Bytes>> files;
    for (int i = 0; i < 24; ++i) {
        files.push_back({"data\\d" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".bin",
                         noise(static_cast<size_t>(1 + i * 997 % 20000), static_cast<uint32_t>(i))});
    }
    writePatch(dir.file("data.gpf"), 0x200, files);
    const std::string& program = cli::programUnderTest().varnolWithFaults;
    const std::vector<std::string> threads = {"VARNOL_THREADS=4"};
    ASSERT_EQ(::mkdir(dir.file("clean").c_str(), 0777), 0);
    ASSERT_EQ(cli::runUnderTest(program, dir.path(), {"-o", dir.file("clean"), "data.gpf"}, threads).status, 0);
    const auto complete = cli::snapshot(dir.file("clean"));
    ASSERT_EQ(complete.size(), 24u + 4u);  // the files and their folders

    bool reachedTheEnd = false;
    for (int n = 1; n < 200 && !reachedTheEnd; ++n) {
        const std::string out = dir.file("out" + std::to_string(n));
        ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
        std::vector<std::string> environment = threads;
        environment.push_back("VARNOL_STOP_AT=" + std::to_string(n));
        const cli::RunResult run =
            cli::runCommand(cli::commandLine(program, {"-o", out, "data.gpf"}), dir.path(), environment);
        const std::string step = "stopped at " + std::to_string(n);
        if (!cli::stoppedAsAsked(run)) {
            EXPECT_EQ(run.status, 0) << step;
            EXPECT_EQ(cli::snapshot(out), complete) << step;
            reachedTheEnd = true;
            continue;
        }
        // Every name left is a folder or a complete file of the archive.
        for (const auto& [name, contents] : withoutTemporaries(cli::snapshot(out))) {
            const auto expected = complete.find(name);
            ASSERT_NE(expected, complete.end()) << step << ": " << name;
            EXPECT_EQ(contents, expected->second) << step << ": " << name;
        }
        const cli::RunResult rerun = cli::runUnderTest(cli::programUnderTest().varnol, dir.path(),
                                                       {"-o", out, "data.gpf"}, threads);
        EXPECT_EQ(rerun.status, 0) << step << "\n" << rerun.out;
        EXPECT_EQ(withoutTemporaries(cli::snapshot(out)), complete) << step;
    }
    EXPECT_TRUE(reachedTheEnd);
}

}  // namespace

}  // namespace varnol
