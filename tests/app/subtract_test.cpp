// varnol -s / -S BASE ARCHIVE...: removal from the base archive as a command.
#include <gtest/gtest.h>

#include "merge_cli_fixture.h"

namespace varnol {

using namespace mergefx;
using mergecli::runVarnol;

namespace {

// A version-2 base archive: z, a directory, an empty file and a, in that index order.
Bytes baseArchive() {
    // Each file is placed where the one before it ends, its offset plus its aligned length, so
    // adding or resizing one moves those after it.
    const Placed z = file("data\\z.txt", 46, textBytes("zzz"), 0x200);
    const Placed empty = file("data\\empty.txt", z.entry.offset + z.entry.alignedLength, {}, 0x200);
    const Placed a = file("data\\a.txt", empty.entry.offset + empty.entry.alignedLength, textBytes("aaa"), 0x200);
    // The index order differs from name order on purpose: the tests on rewriting and on message
    // order depend on it.
    return layout(0x200, {z, directory("data\\", 2), empty, a});
}

}  // namespace

// Both runs work on the same base file, so the second starts from what the first left behind.
TEST(SubtractCommand, RemovesWhatTheOtherArchiveHoldsAndAsksForARepack) {
    mergecli::OpenScratchDir dir;
    writeFile(dir.file("base.grf"), baseArchive());
    // The name a.txt is in both archives with other contents, "aaa" against "different", which
    // separates -s from -S. The name x.txt is missing from the base and must cause neither a
    // change nor a message.
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\a.txt", textBytes("different")}, {"data\\x.txt", textBytes("x")}});
    // -s compares contents and keeps a; -S goes by name and removes it.
    mergecli::Run run = runVarnol(dir.path(), {"-s", "base.grf", "other.gpf"});
    EXPECT_EQ(run.status, 0);
    // The request to repack appears although this run removed nothing.
    EXPECT_EQ(run.out, "Please repack " + cli::shownPath(dir.file("base.grf")) + ".\n");
    EXPECT_EQ(namesOf(tableOf(dir.file("base.grf"))), "data\\;data\\a.txt;data\\empty.txt;data\\z.txt;");

    run = runVarnol(dir.path(), {"-S", "base.grf", "other.gpf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "data\\a.txt is deleted.\nPlease repack " + cli::shownPath(dir.file("base.grf")) + ".\n");
    EXPECT_EQ(namesOf(tableOf(dir.file("base.grf"))), "data\\;data\\empty.txt;data\\z.txt;");
}

TEST(SubtractCommand, WithoutOtherArchivesTheIndexIsStillRewrittenInTableOrder) {
    mergecli::OpenScratchDir dir;
    writeFile(dir.file("base.grf"), baseArchive());
    // Checked before the run as well, so that the order found afterwards is known to come from the
    // command. storedOrder shows the index as it lies in the file.
    EXPECT_EQ(storedOrder(dir.file("base.grf")), "data\\z.txt;data\\;data\\empty.txt;data\\a.txt;");
    const mergecli::Run run = runVarnol(dir.path(), {"-S", "base.grf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Please repack " + cli::shownPath(dir.file("base.grf")) + ".\n");
    EXPECT_EQ(storedOrder(dir.file("base.grf")), "data\\;data\\a.txt;data\\empty.txt;data\\z.txt;");
}

TEST(SubtractCommand, BaseAgainstItselfKeepsDirectoriesAndEmptyFiles) {
    mergecli::OpenScratchDir dir;
    writeFile(dir.file("base.grf"), baseArchive());
    // The same file serves as base and as the archive to subtract, so every name and all contents
    // match.
    const mergecli::Run run = runVarnol(dir.path(), {"-s", "base.grf", "base.grf"});
    EXPECT_EQ(run.status, 0);
    // The messages follow the stored order, z before a, and not name order.
    EXPECT_EQ(run.out, "data\\z.txt is deleted.\ndata\\a.txt is deleted.\nPlease repack " + cli::shownPath(dir.file("base.grf")) + ".\n");
    EXPECT_EQ(namesOf(tableOf(dir.file("base.grf"))), "data\\;data\\empty.txt;");
}

TEST(SubtractCommand, RunsInsteadOfAnyOtherCommand) {
    mergecli::OpenScratchDir dir;
    writeFile(dir.file("base.grf"), baseArchive());
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\z.txt", textBytes("zzz")}});
    // The -t between the two archives neither lists anything nor hides other.gpf from the
    // subtraction: z.txt is still removed.
    const mergecli::Run run = runVarnol(dir.path(), {"-s", "base.grf", "-t", "other.gpf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "data\\z.txt is deleted.\nPlease repack " + cli::shownPath(dir.file("base.grf")) + ".\n");
}

TEST(SubtractCommand, MissingBaseIsReportedAndNothingElse) {
    mergecli::OpenScratchDir dir;
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\z.txt", textBytes("zzz")}});
    const mergecli::Run run = runVarnol(dir.path(), {"-S", "absent.grf", "other.gpf"});
    EXPECT_EQ(run.status, 1);
    // The whole output is compared, so a request to repack after the message would fail the test.
    EXPECT_EQ(run.out, "file " + cli::shownPath(dir.file("absent.grf")) + " not found.\n");
}

TEST(SubtractCommand, EmptyBaseEndsSilently) {
    mergecli::OpenScratchDir dir;
    // This base is a valid archive with no entries, unlike the absent file of the test above.
    writePatch(dir.file("base.grf"), 0x200, {});
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\z.txt", textBytes("zzz")}});
    const Bytes original = readFile(dir.file("base.grf"));
    const mergecli::Run run = runVarnol(dir.path(), {"-S", "base.grf", "other.gpf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // With no entries the run ends before any rewriting: the bytes stay the same and no repack is
    // requested, whereas a base with entries is rewritten even when nothing is subtracted.
    EXPECT_EQ(readFile(dir.file("base.grf")), original);
}

TEST(SubtractCommand, ReadOnlyBaseIsReportedAndUnchanged) {
    mergecli::OpenScratchDir dir;
    const Bytes original = baseArchive();
    writeFile(dir.file("base.grf"), original);
    ::chmod(dir.file("base.grf").c_str(), 0444);
    // z.txt has the same contents in both archives, so -s would remove it if the base could be
    // written.
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\z.txt", textBytes("zzz")}});
    ::chmod(dir.file("other.gpf").c_str(), 0644);
    mergecli::RunOptions options;
    // Permission bits do not hold back root, so the program has to run without privileges for mode
    // 0444 to have an effect. The other archive is made readable to all for the same reason.
    options.unprivileged = true;
    const mergecli::Run run = runVarnol(dir.path(), {"-s", "base.grf", "other.gpf"}, options);
    EXPECT_EQ(run.status, 1);
    const std::string base = dir.file("base.grf");
    // Nothing is deleted: the removal counts only once the file is committed.
    const std::string shown = cli::shownPath(base);
    // No "is deleted" line may appear, yet the request to repack still follows the error.
    EXPECT_EQ(run.out, "can not open " + shown + " for update: Permission denied. Nothing is changed.\nPlease repack " +
                           shown + ".\n");
    EXPECT_EQ(readFile(base), original);
}

}  // namespace varnol
