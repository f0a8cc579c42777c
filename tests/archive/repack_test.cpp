// Repacking in the library: the new index is built on a second thread (and
// deflated in pieces on several) while the data is copied.
#include <gtest/gtest.h>

#include <cstdio>

#include "archive/archive_repack.h"
#include "merge_fixture.h"

using namespace mergefx;

// An archive with unused bytes behind every entry, and an index large
// enough to be deflated in several pieces, comes back compact with every
// entry as it was.
TEST(Repack, DropsUnusedBytesAndKeepsEveryEntry) {
    ScratchDir dir;
    std::vector<Placed> entries;
    std::vector<Bytes> contents;
    uint32_t offset = 46;
    // Long names: an index of more than a piece from fewer entries.
    for (int i = 0; i < 10000; ++i) {
        char name[112];
        std::snprintf(name, sizeof name, "data\\%s\\entry-%05d.txt",
                      "a-folder-name-long-enough-to-make-every-record-of-the-index-about-a-hundred-bytes", i);
        contents.push_back(textBytes("contents of " + std::string(name)));
        entries.push_back(file(name, offset, contents.back(), 0x200));
        offset = endOf(entries.back()) + 3;  // three unused bytes behind each
    }
    const std::string path = dir.file("data.grf");
    const Bytes before = layout(0x200, entries);
    writeFile(path, before);

    const RepackSummary summary = repackArchive(path.c_str(), RepackOptions(), Reporter());
    ASSERT_EQ(summary.outcome, RepackOutcome::repacked);
    EXPECT_EQ(summary.entries, entries.size());
    EXPECT_EQ(summary.oldSize, before.size());
    EXPECT_EQ(readFile(path).size(), summary.newSize);
    EXPECT_LE(summary.newSize + 3 * (entries.size() - 1), summary.oldSize + 4096) << "the gaps are gone";

    ArchiveSet set;
    ASSERT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
    ASSERT_EQ(set.entryCount(), static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_TRUE(set.readEntry(entries[i].entry.name)) << entries[i].entry.name;
        ASSERT_EQ(Bytes(set.entryData(), set.entryData() + set.entryDataLength()), contents[i]) << i;
    }
}
