// Entry removal: which entries go, the order of the rewritten index, its
// exact bytes and place, and the failures.
#include <gtest/gtest.h>

#include <random>

#include "merge_fixture.h"

namespace varnol {

using namespace mergefx;

namespace {

// Lays the files out back to back: the first starts at 46 and each later one at endOf of the one
// before, so there is no unused space between entries. Tests that expect the new index at a given
// place depend on this.
std::vector<Placed> contiguous(uint32_t family, const std::vector<std::pair<std::string, Bytes>>& files) {
    std::vector<Placed> out;
    uint32_t start = 46;
    for (const auto& [name, data] : files) {
        out.push_back(file(name, start, data, family));
        start = endOf(out.back());
    }
    return out;
}

struct Removal {
    UpdateResult result;
    std::string out;
};

// Runs one removal on freshly opened sets and returns its result with the console lines it wrote.
// Capturing starts only after both archives are open, so lines from opening never get into out.
// Both sets are gone when the function returns, and callers then check the file from disk. The
// opens use EXPECT because ASSERT needs a function that returns void.
Removal removeFrom(const std::string& basePath, const std::string& otherPath, int mode) {
    ArchiveSet other(consoleReporter());
    EXPECT_EQ(other.openArchive(otherPath.c_str()), OpenResult::opened);
    ArchiveSet base(consoleReporter());
    EXPECT_EQ(base.openArchive(basePath.c_str()), OpenResult::opened);
    testing::internal::CaptureStdout();
    const UpdateResult result = base.removeEntries(other, mode);
    return Removal{result, testing::internal::GetCapturedStdout()};
}

}  // namespace

class RemovalByVersion : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RemovalByVersion, LastEntryFillsEachFreedSlotAndTheIndexIsRewritten) {
    const uint32_t version = GetParam();
    const uint32_t family = familyOf(version);
    ScratchDir dir;
    // b is 600 bytes against 50 for the others, so that the place it frees can hold the whole new
    // version-2 index. The ASSERT_LE below checks this before the expected bytes are built.
    const std::vector<Placed> base =
        contiguous(family, {{"data\\a.bin", noise(50, 1)}, {"data\\b.bin", noise(600, 2)}, {"data\\c.bin", noise(50, 3)},
                            {"data\\d.bin", noise(50, 4)}, {"data\\e.bin", noise(50, 5)}});
    // The last argument, 11, is the bias on the entry count that the version-2 branch below
    // expects to find again in the header.
    const Bytes original = layout(version, base, 0, 11);
    writeFile(dir.file("base.grf"), original);
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\b.bin", noise(600, 2)}, {"data\\d.bin", noise(50, 4)}});

    const Removal run = removeFrom(dir.file("base.grf"), dir.file("other.gpf"), 2);
    EXPECT_EQ(run.result, UpdateResult::ok);
    // d is reported before b because the walk goes from the last entry to the first. An entry
    // moved into a freed slot comes from behind the walk, so it has already been looked at and is
    // not missed.
    EXPECT_EQ(run.out, "data\\d.bin is deleted.\ndata\\b.bin is deleted.\n");

    // [a, b, c, d, e] less d (e moves into its slot) less b (e moves again).
    const std::vector<ArchiveEntry> table = {base[0].entry, base[4].entry, base[2].entry};
    // The expectation starts as a copy of the old file, so every byte not patched below must stay
    // as it was, including the stored data of the removed entries where the new index does not
    // cover it.
    Bytes expected = original;
    const uint32_t end = static_cast<uint32_t>(original.size());
    if (family == 0x100) {
        // Appended at the end: the file grows by the new index.
        putBytes(expected, end, version1Index(table));
        // The header holds the index position counted from 46, not from the start of the file.
        putLe32At(expected, 30, end - 46);
        putLe32At(expected, 34, 10 * 1984);
        // The two fields differ by 10, which is the three entries left plus 7.
        putLe32At(expected, 38, 10 * 1984 + 10);
    } else {
        // b's old place holds the new index; countBias stays.
        const Bytes block = version2IndexBlock(table);
        ASSERT_LE(block.size(), uint32_t{base[1].entry.alignedLength});
        putBytes(expected, base[1].entry.offset, block);
        putLe32At(expected, 30, base[1].entry.offset - 46);
        // Three entries left, the bias of 11 and the constant 7 make 21. The field at 34 is not
        // patched, so it must come out unchanged.
        putLe32At(expected, 38, 3 + 11 + 7);
    }
    EXPECT_EQ(readFile(dir.file("base.grf")), expected);
    // storedOrder shows the order of the records in the file, where e sits in b's old slot; it is
    // not the name order.
    EXPECT_EQ(storedOrder(dir.file("base.grf")), "data\\a.bin;data\\e.bin;data\\c.bin;");
}

INSTANTIATE_TEST_SUITE_P(Versions, RemovalByVersion, ::testing::Values(0x103u, 0x200u),
                         [](const auto& info) { return info.param == 0x103u ? "version1" : "version2"; });

TEST(Removal, RemovingTheFirstEntryMovesTheLastIntoItsSlot) {
    ScratchDir dir;
    writeFile(dir.file("base.grf"),
              layout(0x200, contiguous(0x200, {{"data\\a", textBytes("a")}, {"data\\b", textBytes("b")},
                                               {"data\\c", textBytes("c")}})));
    // The contents differ from the base's on purpose: mode 1 goes by name, so a is removed all the
    // same. With [a, b, c] the last entry, c, takes slot 0, which leaves [c, b].
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\a", textBytes("other a")}});
    const Removal run = removeFrom(dir.file("base.grf"), dir.file("other.gpf"), 1);
    EXPECT_EQ(run.out, "data\\a is deleted.\n");
    EXPECT_EQ(storedOrder(dir.file("base.grf")), "data\\c;data\\b;");
}

namespace {

// One pair of entries and what each mode does with it. A base entry that is a file holds "same",
// so otherContents alone decides whether the contents match.
struct ModeCase {
    const char* name;
    std::string baseName;
    bool baseIsDirectory;
    std::string otherName;
    std::string otherContents;
    bool removedByName;      // mode 1
    bool removedByContents;  // mode 2
};

// Found by gtest through the parameter's namespace; without it a failure would print the raw bytes
// of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class RemovalModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RemovalModes, WhichEntriesGo) {
    const ModeCase& c = GetParam();
    for (int mode : {1, 2}) {
        ScratchDir dir;
        std::vector<Placed> entries = contiguous(0x200, {{"data\\keep.txt", textBytes("keep")}});
        if (c.baseIsDirectory) {
            entries.push_back(directory(c.baseName, 2));
        } else {
            entries.push_back(file(c.baseName, endOf(entries[0]), textBytes("same"), 0x200));
        }
        writeFile(dir.file("base.grf"), layout(0x200, entries));
        writePatch(dir.file("other.gpf"), 0x200, {{c.otherName, textBytes(c.otherContents)}});

        const Removal run = removeFrom(dir.file("base.grf"), dir.file("other.gpf"), mode);
        const bool removed = mode == 1 ? c.removedByName : c.removedByContents;
        EXPECT_EQ(run.out, removed ? c.baseName + " is deleted.\n" : "") << "mode " << mode;
        EXPECT_EQ(namesOf(tableOf(dir.file("base.grf"))),
                  removed ? "data\\keep.txt;" : "data\\keep.txt;" + c.baseName + ";")
            << "mode " << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemovalModes,
    ::testing::Values(ModeCase{"same_contents", "data\\x.txt", false, "data\\x.txt", "same", true, true},
                      ModeCase{"different_contents", "data\\x.txt", false, "data\\x.txt", "other", true, false},
                      ModeCase{"other_entry_empty", "data\\x.txt", false, "data\\x.txt", "", false, false},
                      ModeCase{"name_differs_in_case", "data\\x.txt", false, "data\\X.txt", "same", false, false},
                      ModeCase{"directory_is_never_removed", "data\\x\\", true, "data\\x\\", "same", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A plain version-2 entry at offset whose stored bytes are given as they are.
Placed storedAs(const std::string& name, uint32_t offset, const Bytes& stored, uint32_t realLength) {
    // Both stored lengths are the size of the given bytes, with no padding added. realLength is
    // passed separately, so a damaged or differently packed stream can still declare the proper
    // unpacked length.
    const uint32_t length = static_cast<uint32_t>(stored.size());
    return Placed{record(name, offset, length, length, realLength, 1), stored};
}

// Different levels give different streams that unpack to the same data; level 0 only wraps the
// bytes without compressing them. compress2 takes the buffer size in length and leaves the written
// size there, so the resize is needed to drop the unused tail, which would otherwise count as
// stored bytes.
Bytes zlibAtLevel(const Bytes& data, int level) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    EXPECT_EQ(compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
    out.resize(length);
    return out;
}

struct StoredCase {
    const char* name;
    Bytes baseStored;
    Bytes otherStored;
    bool removed;
    bool damaged;  // one read, of either archive, reports the entry damaged
};

}  // namespace

// With data comparison, an entry stored exactly as its counterpart goes
// without its own read; any other goes only when its contents are the same,
// and a damaged entry is reported by the read that finds it.
TEST(Removal, ContentsCompareWhateverTheStoredForm) {
    const Bytes contents = bytesOf(std::string(3000, 'q') + "tail");
    const Bytes deflated = zlibAtLevel(contents, 9);
    Bytes damaged = deflated;
    // One changed byte in the middle leaves the zlib header and the stored length alone, so the
    // fault shows up only when the entry is unpacked.
    damaged[damaged.size() / 2] ^= 0x55;
    // The "other contents" row uses 3004 bytes, the same as 3000 plus "tail", so lengths alone
    // cannot tell the two apart. In "both damaged alike" the stored bytes are equal, yet the entry
    // must stay: equal streams count only if the counterpart could be read.
    const StoredCase cases[] = {
        {"stored alike", deflated, deflated, true, false},
        {"same contents, stored otherwise", zlibAtLevel(contents, 0), deflated, true, false},
        {"other contents", zlibAtLevel(bytesOf(std::string(3004, 'r')), 9), deflated, false, false},
        {"both damaged alike", damaged, damaged, false, true},
        {"only the base damaged", damaged, deflated, false, true},
        {"only the other damaged", deflated, damaged, false, true},
    };
    for (const StoredCase& c : cases) {
        ScratchDir dir;
        const uint32_t size = static_cast<uint32_t>(contents.size());
        const Placed keep = file("data\\keep.txt", 46, textBytes("keep"), 0x200);
        writeFile(dir.file("base.grf"),
                  layout(0x200, {keep, storedAs("data\\x.bin", endOf(keep), c.baseStored, size)}));
        // Written with layout rather than writePatch, because the case fixes the stored bytes
        // themselves and not just the contents.
        writeFile(dir.file("other.grf"), layout(0x200, {storedAs("data\\x.bin", 46, c.otherStored, size)}));

        const Removal run = removeFrom(dir.file("base.grf"), dir.file("other.grf"), 2);
        std::string expected = c.removed ? "data\\x.bin is deleted.\n" : "";
        // A damaged entry gives exactly one line, even when both sides are damaged; Z_DATA_ERROR
        // is -3, so it ends in "Zret = -3". The line replaces any deletion message, since the
        // entry is kept.
        if (c.damaged) expected = "uncompress error. file data\\x.bin, Zret = " + std::to_string(Z_DATA_ERROR) + "\n";
        EXPECT_EQ(run.out, expected) << c.name;
        // An unreadable entry does not fail the removal as a whole; it is skipped and the result
        // says so.
        EXPECT_EQ(run.result, c.damaged ? UpdateResult::entriesSkipped : UpdateResult::ok) << c.name;
        const std::string names = namesOf(tableOf(dir.file("base.grf")));
        EXPECT_NE(names.find("data\\keep.txt;"), std::string::npos) << c.name;
        EXPECT_EQ(names.find("data\\x.bin;") == std::string::npos, c.removed) << c.name;
    }
}

TEST(Removal, BaseWithoutGrfIndexReportsButIsNotChanged) {
    ScratchDir dir;
    // A PAK archive: one LZSS entry of literals, trailer index.
    const std::string name = "data\\h.txt";
    // The explicit length 3 keeps the leading zero byte, which would otherwise end the string.
    // That byte marks what follows as literals, here "h" and "i".
    Bytes pak = textBytes(std::string("\0hi", 3));
    Bytes index(14, 0);
    index[0] = static_cast<uint8_t>(name.size());
    index[1] = 1;
    // Three stored bytes, the zero and two literals, unpack to the two bytes of "hi" given in the
    // next field.
    writeLe32(index.data() + 6, 3);
    writeLe32(index.data() + 10, 2);
    index.insert(index.end(), name.begin(), name.end());
    index.resize(index.size() + 1, 0);
    // The trailer starts with the position of the index, 3, right behind the data. The index takes
    // 14 + 10 + 1 = 25 bytes with the name and its ending zero, so the file is 3 + 25 + 9 = 37
    // bytes long.
    Bytes trailer(9, 0);
    writeLe32(trailer.data(), 3);
    pak.insert(pak.end(), index.begin(), index.end());
    pak.insert(pak.end(), trailer.begin(), trailer.end());
    writeFile(dir.file("base.pak"), pak);
    writePatch(dir.file("other.gpf"), 0x200, {{name, textBytes("hi")}});

    const Removal run = removeFrom(dir.file("base.pak"), dir.file("other.gpf"), 2);
    // The result is ok and the deletion is reported as usual, although the file keeps every byte.
    EXPECT_EQ(run.result, UpdateResult::ok);
    EXPECT_EQ(run.out, "data\\h.txt is deleted.\n");
    EXPECT_EQ(readFile(dir.file("base.pak")), pak);
}

// After the removal the set holds what the rewritten file holds, in name
// order, so that lookups keep working on it.
TEST(Removal, TheSetMatchesTheFileAfterwards) {
    ScratchDir dir;
    const std::vector<Placed> base =
        contiguous(0x200, {{"data\\a.bin", noise(50, 1)}, {"data\\b.bin", noise(60, 2)}, {"data\\c.bin", noise(50, 3)},
                           {"data\\d.bin", noise(50, 4)}, {"data\\e.bin", noise(70, 5)}});
    writeFile(dir.file("base.grf"), layout(0x200, base));
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\b.bin", noise(60, 2)}, {"data\\d.bin", noise(50, 4)}});
    ArchiveSet other(consoleReporter());
    ASSERT_EQ(other.openArchive(dir.file("other.gpf").c_str()), OpenResult::opened);
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(dir.file("base.grf").c_str()), OpenResult::opened);
    // Called on a set that stays open, unlike in removeFrom, so that its state after the removal
    // can be examined.
    EXPECT_EQ(set.removeEntries(other, 1), UpdateResult::ok);

    std::vector<ArchiveEntry> table;
    for (int i = 0; i < set.entryCount(); ++i) table.push_back(toArchiveEntry(set.entryAt(i)));
    EXPECT_EQ(namesOf(table), "data\\a.bin;data\\c.bin;data\\e.bin;");
    // tableOf gives the names in name order. The records in the file lie as a, e, c after these
    // two removals, which only storedOrder would show.
    EXPECT_EQ(namesOf(table), namesOf(tableOf(dir.file("base.grf"))));
    EXPECT_EQ(set.findEntry("data\\b.bin"), nullptr);
    // e is the entry whose record moved twice. Reading it back shows that the record still leads
    // to its own 70 bytes.
    ASSERT_TRUE(set.readEntry("data\\e.bin"));
    EXPECT_EQ(Bytes(set.entryData(), set.entryData() + set.entryDataLength()), noise(70, 5));
}

TEST(Removal, BaseThatCannotBeOpenedForUpdateIsReportedAndUnchanged) {
    ScratchDir dir;
    const std::string path = dir.file("base.grf");
    const Bytes original = layout(0x103, contiguous(0x100, {{"data\\a", textBytes("a")}, {"data\\b", textBytes("b")}}));
    writeFile(path, original);
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\a", textBytes("a")}});
    ArchiveSet other(consoleReporter());
    ASSERT_EQ(other.openArchive(dir.file("other.gpf").c_str()), OpenResult::opened);
    ArchiveSet base(consoleReporter());
    ASSERT_EQ(base.openArchive(path.c_str()), OpenResult::opened);
    // The base is already open when its file is moved away and a directory takes the path. A
    // directory cannot be opened for writing as a file, so the removal fails at that step, while
    // the original bytes can still be checked under the new name.
    std::filesystem::rename(path, dir.file("moved.grf"));
    std::filesystem::create_directory(path);

    testing::internal::CaptureStdout();
    // The contents of data\a match, so the entry would have gone if the file could have been
    // opened.
    EXPECT_EQ(base.removeEntries(other, 2), UpdateResult::notChanged);
    const std::string out = testing::internal::GetCapturedStdout();
    // The removal has not happened: no entry is reported deleted, and the set
    // still holds every entry in name order.
    EXPECT_EQ(out.rfind("can not open " + path + " for update: ", 0), 0u) << out;
    EXPECT_EQ(readFile(dir.file("moved.grf")), original);
    ASSERT_EQ(base.entryCount(), 2);
    EXPECT_STREQ(base.entryAt(0).name, "data\\a");
    EXPECT_STREQ(base.entryAt(1).name, "data\\b");
    ASSERT_NE(base.findEntry("data\\a"), nullptr);
}

TEST(Removal, DataEqualsComparesLengthsAndEveryByte) {
    // Seventeen bytes are sixteen and one more, so a comparison that works in blocks of 8 or 16
    // has a tail to handle. The changed byte is that last one.
    const Bytes a = textBytes("0123456789abcdefX");
    Bytes b = a;
    EXPECT_TRUE(ArchiveSet::dataEquals(a.data(), 17, b.data(), 17));
    b[16] = 'Y';
    EXPECT_FALSE(ArchiveSet::dataEquals(a.data(), 17, b.data(), 17));
    // With length 16 the differing byte lies outside the range and must not be looked at.
    EXPECT_TRUE(ArchiveSet::dataEquals(a.data(), 16, b.data(), 16));
    // The first sixteen bytes are equal, so only the lengths can make this false.
    EXPECT_FALSE(ArchiveSet::dataEquals(a.data(), 16, b.data(), 17));
    EXPECT_TRUE(ArchiveSet::dataEquals(a.data(), 0, b.data(), 0));
}

// An interrupt at each point where the removal asks in turn (each entry of
// the walk, then each write of the index rewrite) stops it with the base
// archive byte for byte as it was, no journal and no entry reported
// removed. Asked fewer times, the removal completes.
TEST(Removal, AnInterruptAtAnyPointChangesNothing) {
    ScratchDir dir;
    const std::string path = dir.file("base.grf");
    const Bytes original = layout(0x200, contiguous(0x200, {{"data\\a.bin", noise(50, 1)}, {"data\\b.bin", noise(60, 2)},
                                                            {"data\\c.bin", noise(50, 3)}}));
    writePatch(dir.file("other.gpf"), 0x200, {{"data\\b.bin", noise(60, 2)}});
    struct Listener {
        uint64_t asked = 0;
        uint64_t stopAt = 0;
        std::vector<ReportKind> reports;
    } listener;
    Reporter reporter;
    // The callbacks capture nothing and reach the listener through this pointer. The listener is
    // therefore reset by assignment in each round, which keeps its address valid, and it has to
    // outlive the sets.
    reporter.context = &listener;
    reporter.report = [](void* context, const Report& r) { static_cast<Listener*>(context)->reports.push_back(r.kind); };
    reporter.interrupted = [](void* context) {
        auto* l = static_cast<Listener*>(context);
        // Answers no until the ask numbered stopAt and yes from then on: with stopAt 3 the answers
        // are no, no, yes, yes.
        return ++l->asked >= l->stopAt;
    };
    uint64_t stopAt = 1;
    // The limit only keeps the loop from running on if the removal never finishes with fewer asks
    // than stopAt; the usual way out is the break.
    for (; stopAt < 1000; ++stopAt) {
        SCOPED_TRACE("interrupted at ask " + std::to_string(stopAt));
        writeFile(path, original);
        listener = Listener{0, stopAt, {}};
        ArchiveSet other(reporter);
        ASSERT_EQ(other.openArchive(dir.file("other.gpf").c_str()), OpenResult::opened);
        ArchiveSet base(reporter);
        ASSERT_EQ(base.openArchive(path.c_str()), OpenResult::opened);
        const UpdateResult result = base.removeEntries(other, 2);
        // Fewer asks than stopAt means that no ask was answered with yes, so this round ran to its
        // end. It leaves the rewritten file behind for the check after the loop.
        if (listener.asked < stopAt) {
            EXPECT_EQ(result, UpdateResult::ok);
            break;
        }
        EXPECT_EQ(result, UpdateResult::interrupted);
        EXPECT_TRUE(listener.reports.empty());
        EXPECT_EQ(readFile(path), original);
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        // The set in memory must be whole again too, not just the file.
        EXPECT_EQ(base.entryCount(), 3);
    }
    // The loop ends with stopAt one above the number of asks. The walk over three entries alone
    // would give 4, so more than 4 shows that the index rewrite asked as well.
    EXPECT_GT(stopAt, 4u) << "the walk and the index rewrite both ask";
    EXPECT_EQ(namesOf(tableOf(path)), "data\\a.bin;data\\c.bin;");
}

}  // namespace varnol
