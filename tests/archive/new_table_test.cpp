// The table an update plans. A merged table walks the reader's table with
// replaced records in their places and added names merged in, in name order,
// and a walk stopped and resumed (with names added ahead of it meanwhile)
// visits what one walk would; a replaced file's place is handed back as
// free. Kept positions walk in their own order and take no records. Either
// kind, committed, makes the reader's table what it walked.
#include <gtest/gtest.h>

#include "archive/new_table.h"
#include "merge_fixture.h"

namespace varnol {

using namespace mergefx;

namespace {

// What a walk visits: names, with the offset of each.
std::string seen(const std::vector<std::pair<std::string, uint32_t>>& visits) {
    std::string text;
    for (const auto& [name, offset] : visits) text += name + "@" + std::to_string(offset) + ";";
    return text;
}

template <typename Table>
std::string walkedWhole(const Table& table) {
    std::vector<std::pair<std::string, uint32_t>> visits;
    table.forEach([&visits](const TableEntry& entry) { visits.emplace_back(entry.name, entry.offset); });
    return seen(visits);
}

ArchiveEntry placed(const char* name, uint32_t offset, uint32_t length) {
    ArchiveEntry entry{};
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.offset = offset;
    entry.alignedLength = length;
    entry.compressedLength = length;
    entry.realLength = length;
    entry.archiveIndex = 9;  // a placed record comes from no archive of the set
    return entry;
}

class NewTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Placed> entries;
        uint32_t offset = 46;
        for (const char* name : {"data\\b.txt", "data\\d.txt", "data\\f.txt", "data\\k.txt"}) {
            entries.push_back(file(name, offset, noise(40, offset), 0x200));
            offset = endOf(entries.back());
        }
        entries.push_back(directory("data\\", 2));
        writeFile(dir_.file("data.grf"), layout(0x200, entries));
        ASSERT_EQ(reader_.openForUpdate(dir_.file("data.grf").c_str()), OpenResult::opened);
    }
    std::string offsetOf(const char* name) const {
        return std::to_string(reader_.entryAt(static_cast<size_t>(reader_.findPosition(name))).offset);
    }

    ScratchDir dir_;
    ArchiveReader reader_{consoleReporter()};
};

TEST_F(NewTableTest, AMergedTableWalksInNameOrderAndHandsBackFreedPlaces) {
    MergedTable table(reader_);
    const TableEntry& d = reader_.entryAt(static_cast<size_t>(reader_.findPosition("data\\d.txt")));
    const std::optional<DataSpan> freed = table.put(placed("data\\d.txt", 5000, 64));
    ASSERT_TRUE(freed.has_value());
    EXPECT_EQ(freed->offset, d.offset);
    EXPECT_EQ(freed->length, d.alignedLength);
    EXPECT_FALSE(table.put(placed("data\\a.txt", 6000, 64)).has_value());
    // An added name placed again frees its first place.
    const std::optional<DataSpan> again = table.put(placed("data\\a.txt", 7000, 32));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->offset, 6000u);
    EXPECT_EQ(again->length, 64u);
    EXPECT_FALSE(table.put(placed("data\\z.txt", 8000, 16)).has_value());

    const std::string whole = "data\\@" + offsetOf("data\\") + ";data\\a.txt@7000;data\\b.txt@" +
                              offsetOf("data\\b.txt") + ";data\\d.txt@5000;data\\f.txt@" + offsetOf("data\\f.txt") +
                              ";data\\k.txt@" + offsetOf("data\\k.txt") + ";data\\z.txt@8000;";
    EXPECT_EQ(walkedWhole(table), whole);
    EXPECT_GE(table.sizeBound(), 7u);
}

TEST_F(NewTableTest, AWalkResumedAtItsCursorVisitsWhatOneWalkWould) {
    MergedTable table(reader_);
    table.put(placed("data\\a.txt", 6000, 64));
    table.put(placed("data\\d.txt", 5000, 64));
    std::vector<std::pair<std::string, uint32_t>> visits;
    const auto visit = [&visits](const TableEntry& entry) { visits.emplace_back(entry.name, entry.offset); };
    TableCursor cursor;
    table.walk(cursor, "data\\c.txt", visit);
    EXPECT_EQ(cursor.name, "data\\c.txt");
    // Names at and past the cursor come in meanwhile, one between two table
    // entries already passed by position.
    table.put(placed("data\\c.txt", 9000, 8));
    table.put(placed("data\\g.txt", 9100, 8));
    table.walk(cursor, "data\\h.txt", visit);
    table.put(placed("data\\zz.txt", 9200, 8));
    table.walk(cursor, nullptr, visit);
    EXPECT_EQ(seen(visits), walkedWhole(table));
    // Nothing is left behind the cursor.
    table.walk(cursor, nullptr, visit);
    EXPECT_EQ(seen(visits), walkedWhole(table));
}

TEST_F(NewTableTest, AMergedTableCommittedIsWhatItWalked) {
    NewTable table(reader_);
    EXPECT_TRUE(table.isInNameOrder());
    table.put(placed("data\\d.txt", 5000, 64));
    table.put(placed("data\\e.txt", 6000, 64));
    const std::string walked = walkedWhole(table);
    table.commitTo(reader_);
    EXPECT_EQ(walkedWhole(KeptTable(reader_, {0, 1, 2, 3, 4, 5})), walked);
    // A replaced table entry keeps its archive; an added one is the first archive's.
    for (const char* name : {"data\\d.txt", "data\\e.txt"}) {
        EXPECT_EQ(reader_.entryAt(static_cast<size_t>(reader_.findPosition(name))).archiveIndex, 0) << name;
    }
}

TEST_F(NewTableTest, KeptPositionsWalkInTheirOrderAndCommitAsTheOnlyEntries) {
    NewTable table(reader_);
    table.put(placed("data\\a.txt", 6000, 64));
    const std::string k = "data\\k.txt@" + offsetOf("data\\k.txt") + ";";
    const std::string b = "data\\b.txt@" + offsetOf("data\\b.txt") + ";";
    const std::string f = "data\\f.txt@" + offsetOf("data\\f.txt") + ";";
    const uint32_t kAt = static_cast<uint32_t>(reader_.findPosition("data\\k.txt"));
    const uint32_t bAt = static_cast<uint32_t>(reader_.findPosition("data\\b.txt"));
    const uint32_t fAt = static_cast<uint32_t>(reader_.findPosition("data\\f.txt"));
    table.keepOnly(reader_, {kAt, bAt, fAt});
    EXPECT_FALSE(table.isInNameOrder());
    EXPECT_FALSE(table.put(placed("data\\d.txt", 5000, 64)).has_value());
    EXPECT_EQ(walkedWhole(table), k + b + f);
    EXPECT_EQ(table.sizeBound(), 3u);
    table.commitTo(reader_);
    EXPECT_EQ(reader_.entryCount(), 3u);
    EXPECT_EQ(walkedWhole(KeptTable(reader_, {0, 1, 2})), b + f + k);
}

}  // namespace

}  // namespace varnol
