// Repacking in the library: the new index is built on a second thread (and
// deflated in pieces on several) while the data is copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include "archive/archive_repack.h"
#include "archive/byte_source.h"
#include "archive/grf_reader.h"
#include "merge_fixture.h"

namespace varnol {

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

// Stored bytes are gathered from all over the old file, a few megabytes of
// the new one at a time. An archive of more than two such stretches, whose
// index order is not its data's: small entries with gaps both small and
// large between them, entries larger than a stretch, one whose bytes lie
// inside a large one's, a second entry on the very same bytes, one on
// their first bytes only, and empty ones. The new data is every entry's stored bytes back to back in index
// order (the shared bytes once), and the index keeps every record but the
// offsets.
TEST(Repack, GathersEntriesFromAllOverTheFileInIndexOrder) {
    ScratchDir dir;
    std::mt19937 random(7);
    // Stored bytes need not decode: the repack copies them as they are.
    const auto stored = [](const std::string& name, uint32_t offset, uint32_t length, uint32_t seed) {
        return Placed{record(name, offset, length, length, length, 1), noise(length, seed)};
    };
    std::vector<Placed> entries;
    uint32_t offset = 46 + 100;
    const uint32_t gaps[] = {0, 0, 1, 300, 8 << 10, (8 << 10) + 1, 40000};
    for (uint32_t i = 0; i < 3000; ++i) {
        const uint32_t length = i % 50 == 0 ? 0 : 1 + static_cast<uint32_t>(random() % 3000);
        entries.push_back(stored("data\\small\\" + std::to_string(i), offset, length, i));
        offset = endOf(entries.back()) + gaps[random() % std::size(gaps)];
    }
    for (const uint32_t length : {5u << 20, 6u << 20, 3u << 20, (1u << 20) + 5}) {
        entries.push_back(stored("data\\large\\" + std::to_string(length), offset, length, length));
        offset = endOf(entries.back()) + 17;
    }
    Placed twin = entries[10];
    std::strcpy(twin.entry.name, "data\\twin");
    entries.push_back(twin);
    Placed prefix = entries[10];  // the same start, fewer bytes: a copy of its own
    std::strcpy(prefix.entry.name, "data\\prefix");
    prefix.entry.compressedLength = prefix.entry.alignedLength = prefix.entry.realLength = 100;
    prefix.stored.resize(100);
    entries.push_back(prefix);
    std::shuffle(entries.begin(), entries.end(), random);
    // First in the index: an entry whose bytes lie inside those of the 5 MiB
    // entry that follows it, both in the first stretch gathered.
    const auto large = std::find_if(entries.begin(), entries.end(),
                                    [](const Placed& entry) { return entry.entry.alignedLength == 5u << 20; });
    Placed inside = *large;
    std::strcpy(inside.entry.name, "data\\inside");
    inside.entry.offset += 1000;
    inside.entry.compressedLength = inside.entry.alignedLength = inside.entry.realLength = 5000;
    inside.stored.clear();  // its bytes are the large entry's, laid out already
    std::rotate(entries.begin(), large, large + 1);
    entries.insert(entries.begin(), inside);

    const std::string path = dir.file("data.grf");
    const Bytes before = layout(0x200, entries);
    writeFile(path, before);

    const RepackSummary summary = repackArchive(path.c_str(), RepackOptions(), Reporter());
    ASSERT_EQ(summary.outcome, RepackOutcome::repacked);
    ASSERT_EQ(summary.entries, entries.size());

    // What the new file must hold: every entry's stored bytes (taken from the
    // old file) back to back in index order, a second record of the same
    // bytes pointing to the first copy.
    Bytes data;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> placed;
    std::vector<uint32_t> offsets;
    for (const Placed& entry : entries) {
        // Copies: the record is packed, and its fields may not be bound to references.
        const uint32_t offset = entry.entry.offset;
        const uint32_t length = entry.entry.alignedLength;
        const std::pair<uint32_t, uint32_t> span{offset, length};
        if (placed.count(span) == 0) {
            placed[span] = static_cast<uint32_t>(46 + data.size());
            data.insert(data.end(), before.begin() + span.first, before.begin() + span.first + span.second);
        }
        offsets.push_back(placed[span]);
    }
    ASSERT_GT(data.size(), size_t{16} << 20);
    const Bytes after = readFile(path);
    ASSERT_EQ(after.size(), summary.newSize);
    ASSERT_EQ(readLe32(after.data() + 30), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin() + 46)) << "the stored bytes moved or changed";

    EntryTable table;
    const ByteSource source = memorySource(after.data(), after.size());
    ASSERT_EQ(loadGrfIndexAsStored(source, parseGrfHeader(after.data()), table).status, IndexStatus::ok);
    ASSERT_EQ(table.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const TableEntry& entry = table.entries[i];
        EXPECT_STREQ(entry.name, entries[i].entry.name);
        EXPECT_EQ(entry.offset, offsets[i]) << entry.name;
        const uint32_t alignedLength = entries[i].entry.alignedLength;
        EXPECT_EQ(entry.alignedLength, alignedLength) << entry.name;
    }
}

}  // namespace varnol
