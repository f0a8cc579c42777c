// varnol -a GPF GRF: the merge as a command, its messages and exit statuses.
#include <gtest/gtest.h>

#include <random>

#include "merge_cli_fixture.h"

namespace varnol {

using namespace mergefx;
using mergecli::runVarnol;

namespace {

// A version-2 archive of two files, back to back.
Bytes smallArchive(uint32_t version) {
    // Entries are built for a version family rather than an exact version: the version-1 tests
    // below pass 0x100 to file() for an archive laid out as 0x103.
    const uint32_t family = familyOf(version);
    // The first entry starts at byte 46, directly behind the header.
    const Placed a = file("data\\a.txt", 46, textBytes("old a"), family);
    // The next offset counts the aligned length of a, not its compressed length; otherwise b could
    // overlap the end of a.
    const Placed b = file("data\\b.txt", a.entry.offset + a.entry.alignedLength, textBytes("old b"), family);
    return layout(version, {a, b});
}

// A failed read becomes a marker text, so the caller's comparison fails and shows it. The bytes
// are copied with their length, so a zero byte does not cut the result short.
std::string contentsOf(ArchiveSet& set, const char* name) {
    if (!set.readEntry(name)) return "<unreadable>";
    return std::string(reinterpret_cast<const char*>(set.entryData()), set.entryDataLength());
}

}  // namespace

TEST(MergeCommand, MergesSilentlyAndEndsWithZero) {
    // The patch is version 2 in both rounds, so the first round also covers merging it into a
    // version-1 target.
    for (uint32_t version : {0x103u, 0x200u}) {
        mergecli::OpenScratchDir dir;
        writeFile(dir.file("data.grf"), smallArchive(version));
        // One entry replaces an old one and one is new, while b.txt has to survive untouched.
        writePatch(dir.file("update.gpf"), 0x200, {{"data\\a.txt", textBytes("new a")}, {"data\\c.txt", textBytes("c")}});
        // The reference has to be built before varnol runs, because the run changes data.grf in
        // place. Comparing all bytes afterwards checks where entries are placed as well as what
        // they contain.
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
    // Sixteen bytes of 0x77 cannot be a zlib stream: the low four bits of the first byte are 7,
    // where deflate needs 8.
    const Placed bad{record("data\\bad.bin", 46, 16, 16, 50, 1), Bytes(16, 0x77)};
    // The good entry follows at 46 + 16 = 62. Placed behind the bad one, it shows that the merge
    // goes on after a failed entry.
    const Placed good = file("data\\good.txt", 62, textBytes("good"), 0x200);
    writeFile(dir.file("update.gpf"), layout(0x200, {bad, good}));
    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"});
    EXPECT_EQ(run.status, 1);
    // Only the start of the output is fixed; the zlib code after it is left open.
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
    // The entry has to stay larger than 1000 bytes once compressed, hence noise: 20000 equal bytes
    // would shrink to fit below the limit.
    writePatch(dir.file("update.gpf"), 0x200, {{"data\\big.bin", noise(20000, 1)}});
    // The new entry goes behind the old index and crosses the size limit.
    mergecli::RunOptions options;
    // The limit counts from the start of a file, so it lies above the archive's present size. Old
    // bytes can then still be put back, while the new entry does not fit.
    options.fileSizeLimit = static_cast<long>(original.size()) + 1000;
    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"}, options);
    // In these tests 255 marks an update that stopped on the way; a target refused beforehand
    // gives 1.
    EXPECT_EQ(run.status, 255);
    const std::string path = cli::shownPath(dir.file("data.grf"));
    // Wine reports a write past the size limit as a general device failure,
    // which reads as EIO.
    const std::string reason = cli::windowsPrograms() ? "Input/output error" : "File too large";
    EXPECT_EQ(run.out, "can not write " + path + ": " + reason + ".\n" + path +
                           " is as it was before: the update stopped and what it had written was put back.\n");
    EXPECT_EQ(readFile(dir.file("data.grf")), original);
    EXPECT_FALSE(std::filesystem::exists(dir.file("data.grf-journal")));
}

TEST(MergeCommand, ReadOnlyTargetIsReportedAndUnchanged) {
    mergecli::OpenScratchDir dir;
    const Bytes original = smallArchive(0x200);
    writeFile(dir.file("data.grf"), original);
    ::chmod(dir.file("data.grf").c_str(), 0444);
    // When the child changes its user it no longer owns the patch, so the patch gets mode 0644.
    // Otherwise the run could fail on reading the patch instead of on writing the target.
    writePatch(dir.file("update.gpf"), 0x200, {{"data\\c.txt", textBytes("c")}});
    ::chmod(dir.file("update.gpf").c_str(), 0644);
    mergecli::RunOptions options;
    // This matters when the tests run as root, whom mode 0444 does not stop. For any other user
    // the option changes nothing.
    options.unprivileged = true;
    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "can not open " + cli::shownPath(dir.file("data.grf")) + " for update: Permission denied. Nothing is changed.\n");
    EXPECT_EQ(readFile(dir.file("data.grf")), original);
}

// A version-1 archive whose records point into its own index or beyond its
// end: free space computed from such records would hand out bytes that the
// index or an entry occupies. The archive is refused for update, untouched.
struct HostileTargetCase {
    const char* label;
    // 0 is not used as an offset: it asks the test to compute one inside the index, whose place is
    // known only after the layout.
    uint32_t storedOffset;  // the last record's offset field (relative to byte 46)
};

class HostileVersion1Target : public ::testing::TestWithParam<HostileTargetCase> {};

TEST_P(HostileVersion1Target, IsRefusedAndLeftUnchanged) {
    mergecli::OpenScratchDir dir;
    const Placed a = file("data\\a.txt", 46, noise(40, 3), 0x100);
    const Placed b = file("data\\b.txt", endOf(a), noise(40, 4), 0x100);
    Bytes target = layout(0x103, {a, b});
    // The header holds the index position at byte 30, counted from byte 46.
    const uint32_t indexStart = readLe32(target.data() + 30) + 46;
    // The index ends the file; a record's last field is its offset.
    const uint32_t stored = GetParam().storedOffset == 0 ? indexStart - 46 + 8 : GetParam().storedOffset;
    // This changes only the record of b.txt, which is why the message names that entry. The
    // computed value leads to indexStart + 8, eight bytes into the index; 0x10000000 leads 256 MiB
    // into a tiny file.
    writeLe32(target.data() + target.size() - 4, stored);
    writeFile(dir.file("data.grf"), target);
    writePatch(dir.file("update.gpf"), 0x200, {{"data\\new.txt", noise(20, 5)}, {"data\\a.txt", noise(30, 6)}});

    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out, cli::shownPath(dir.file("data.grf")) + " can not be updated: entry data\\b.txt overlaps its index or lies "
                                              "beyond its end. Nothing is changed.\n");
    EXPECT_EQ(readFile(dir.file("data.grf")), target);
}

// The labels become part of the test names, where GoogleTest accepts no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(MergeCommand, HostileVersion1Target,
                         ::testing::Values(HostileTargetCase{"beyondTheEnd", 0x10000000},
                                           HostileTargetCase{"insideTheIndex", 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// A version-1 index that starts beyond 4 GiB (a sparse file): the place of
// the old index cannot take data, and the update must not wrap it around to
// the header.
TEST(MergeCommand, OldIndexBeyondFourGibIsNotWrappedOntoTheHeader) {
    mergecli::OpenScratchDir dir;
    const Placed a = file("data\\a.txt", 46, noise(40, 7), 0x100);
    const Bytes small = layout(0x103, {a});
    const uint32_t oldIndexStart = readLe32(small.data() + 30) + 46;
    // The small archive is cut in two, so that its index can be written far away from the header
    // and data.
    const Bytes index(small.begin() + oldIndexStart, small.end());
    Bytes head(small.begin(), small.begin() + oldIndexStart);
    // The index then starts at 0xFFFFFFF0 + 46 = 0x10000001E. Cut to 32 bits that is 30, which
    // lies in the header, on the index position itself.
    const uint32_t indexOffset = 0xFFFFFFF0u;
    writeLe32(head.data() + 30, indexOffset);
    {
        // The inner scope closes the stream, so everything is written out before varnol opens the
        // file.
        std::ofstream out(dir.file("data.grf"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // The sum is taken in 64 bits, as it would wrap to 30 in 32. Seeking past the end leaves a
        // hole instead of writing 4 GiB.
        out.seekp(static_cast<std::streamoff>(uint64_t{indexOffset} + 46));
        out.write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
        ASSERT_TRUE(out.good());
    }
    writePatch(dir.file("update.gpf"), 0x200, {{"data\\new.txt", noise(20, 8)}});

    const mergecli::Run run = runVarnol(dir.path(), {"-a", "update.gpf", "data.grf"});
    EXPECT_EQ(run.status, 255) << run.out;
    EXPECT_EQ(run.out, "can not add data\\new.txt: " + cli::shownPath(dir.file("data.grf")) + " would grow beyond 4 GiB.\n");
    // Only the head is read back, since loading the whole file would take more than 4 GiB of
    // memory.
    std::ifstream in(dir.file("data.grf"), std::ios::binary);
    Bytes headAfter(head.size());
    in.read(reinterpret_cast<char*>(headAfter.data()), static_cast<std::streamsize>(headAfter.size()));
    EXPECT_EQ(headAfter, head);
    ::unlink(dir.file("data.grf").c_str());
}

}  // namespace varnol
