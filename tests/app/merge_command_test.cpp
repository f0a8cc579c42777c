// varnol -a GPF GRF: the merge as a command, its messages and exit statuses.
#include <gtest/gtest.h>

#include <random>

#include "merge_cli_fixture.h"

using namespace mergefx;
using mergecli::runVarnol;

namespace {

// A version-2 archive of two files, back to back.
Bytes smallArchive(uint32_t version) {
    const uint32_t family = familyOf(version);
    const Placed a = file("data\\a.txt", 46, textBytes("old a"), family);
    const Placed b = file("data\\b.txt", a.entry.offset + a.entry.alignedLength, textBytes("old b"), family);
    return layout(version, {a, b});
}

std::string contentsOf(ArchiveSet& set, const char* name) {
    if (!set.readEntry(name)) return "<unreadable>";
    return std::string(reinterpret_cast<const char*>(set.entryData()), set.entryDataLength());
}

}  // namespace

TEST(MergeCommand, MergesSilentlyAndEndsWithZero) {
    for (uint32_t version : {0x103u, 0x200u}) {
        mergecli::OpenScratchDir dir;
        writeFile(dir.file("data.grf"), smallArchive(version));
        writePatch(dir.file("update.gpf"), 0x200, {{"data\\a.txt", textBytes("new a")}, {"data\\c.txt", textBytes("c")}});
        ReferenceUpdate reference(dir.file("data.grf"));
        reference.merge(dir.file("update.gpf"));

        const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(dir.file("data.grf")), reference.bytes());
        ArchiveSet check;
        ASSERT_EQ(check.openArchive(dir.file("data.grf").c_str()), OpenResult::opened);
        EXPECT_EQ(contentsOf(check, "data\\a.txt"), "new a");
        EXPECT_EQ(contentsOf(check, "data\\b.txt"), "old b");
        EXPECT_EQ(contentsOf(check, "data\\c.txt"), "c");
    }
}

TEST(MergeCommand, RefusesSeveralTargets) {
    mergecli::OpenScratchDir dir;
    const Bytes original = smallArchive(0x200);
    writeFile(dir.file("one.grf"), original);
    writeFile(dir.file("two.grf"), original);
    writePatch(dir.file("update.gpf"), 0x200, {{"data\\c.txt", textBytes("c")}});
    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "one.grf", "two.grf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "can not merge update.gpf: a patch goes into exactly one archive, but 2 are open. "
                       "Nothing is changed.\n");
    EXPECT_EQ(readFile(dir.file("one.grf")), original);
    EXPECT_EQ(readFile(dir.file("two.grf")), original);
}

TEST(MergeCommand, MissingPatchIsReported) {
    mergecli::OpenScratchDir dir;
    const Bytes original = smallArchive(0x103);
    writeFile(dir.file("data.grf"), original);
    const mergecli::Run run = runVarnol(dir.path(), {"-a", "absent.gpf", "data.grf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "file absent.gpf not found.\n");
    EXPECT_EQ(readFile(dir.file("data.grf")), original);
}

TEST(MergeCommand, EntryThatDoesNotDecompressEndsWithOne) {
    mergecli::OpenScratchDir dir;
    writeFile(dir.file("data.grf"), smallArchive(0x200));
    const Placed bad{record("data\\bad.bin", 46, 16, 16, 50, 1), Bytes(16, 0x77)};
    const Placed good = file("data\\good.txt", 62, textBytes("good"), 0x200);
    writeFile(dir.file("update.gpf"), layout(0x200, {bad, good}));
    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("uncompress error. file data\\bad.bin, Zret = ", 0), 0u) << run.out;
    ArchiveSet check;
    ASSERT_EQ(check.openArchive(dir.file("data.grf").c_str()), OpenResult::opened);
    EXPECT_EQ(check.findEntry("data\\bad.bin"), nullptr);
    EXPECT_EQ(contentsOf(check, "data\\good.txt"), "good");
}

TEST(MergeCommand, WriteFailureStopsWithAClearMessage) {
    mergecli::OpenScratchDir dir;
    const Bytes original = smallArchive(0x200);
    writeFile(dir.file("data.grf"), original);
    writePatch(dir.file("update.gpf"), 0x200, {{"data\\big.bin", noise(20000, 1)}});
    // The new entry goes behind the old index and crosses the size limit.
    mergecli::RunOptions options;
    options.fileSizeLimit = static_cast<long>(original.size()) + 1000;
    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"}, options);
    EXPECT_EQ(run.status, 255);
    const std::string path = cli::shownPath(dir.file("data.grf"));
    // Wine reports a write past the size limit as a general device failure,
    // which reads as EIO.
    const std::string reason = cli::windowsPrograms() ? "Input/output error" : "File too large";
    EXPECT_EQ(run.out, "can not write " + path + ": " + reason + ".\n" + path +
                           " may no longer be a valid archive: the update stopped before its index was rewritten.\n");
}

TEST(MergeCommand, ReadOnlyTargetIsReportedAndUnchanged) {
    mergecli::OpenScratchDir dir;
    const Bytes original = smallArchive(0x200);
    writeFile(dir.file("data.grf"), original);
    ::chmod(dir.file("data.grf").c_str(), 0444);
    writePatch(dir.file("update.gpf"), 0x200, {{"data\\c.txt", textBytes("c")}});
    ::chmod(dir.file("update.gpf").c_str(), 0644);
    mergecli::RunOptions options;
    options.unprivileged = true;
    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "can not open " + cli::shownPath(dir.file("data.grf")) + " for update: Permission denied. Nothing is changed.\n");
    EXPECT_EQ(readFile(dir.file("data.grf")), original);
}
