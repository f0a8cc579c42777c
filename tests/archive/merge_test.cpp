// Patch merge into version-1 and version-2 archives: every placement rule
// checked against the exact bytes of the resulting file, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "merge_fixture.h"
#include "platform/file.h"

namespace varnol {

using namespace mergefx;

namespace {

// Files laid back to back from start.
std::vector<Placed> contiguous(uint32_t family, uint32_t start,
                               const std::vector<std::pair<std::string, Bytes>>& files) {
    std::vector<Placed> out;
    for (const auto& [name, data] : files) {
        out.push_back(file(name, start, data, family));
        start = endOf(out.back());
    }
    return out;
}

struct MergeRun {
    Bytes bytes;
    UpdateResult result;
    std::string out;
};

// Writes the target under a fixed name into the test's own directory, merges the patch in place
// and hands back the whole file, so a test can compare every byte and not just the table. The set
// is still open when the file is read, so the merge must have written everything out by the time
// it returns.
MergeRun merge(const ScratchDir& dir, const Bytes& target, const std::string& patchPath) {
    const std::string path = dir.file("target.grf");
    writeFile(path, target);
    ArchiveSet set(consoleReporter());
    // Only a rejected archive is ruled out here: one with a damaged index does not count as
    // rejected, and its refusal by mergePatch is tested below.
    EXPECT_NE(set.openArchive(path.c_str()), OpenResult::rejected);
    testing::internal::CaptureStdout();
    const UpdateResult result = set.mergePatch(patchPath.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    return MergeRun{readFile(path), result, out};
}

// Header fields of an index: its position counted from 46, the bias, and the bias plus the entry
// count plus 7. For an index at 446, bias 9 and 3 entries the words at 30, 34 and 38 are 400, 9
// and 19. The count is the last word less the bias less 7, so the two have to change together.
void setIndexFields(Bytes& bytes, uint32_t indexPosition, uint32_t countBias, uint32_t count) {
    putLe32At(bytes, 30, indexPosition - 46);
    putLe32At(bytes, 34, countBias);
    putLe32At(bytes, 38, countBias + count + 7);
}

// Expects equal files and, when they differ, names the first differing byte.
void expectSameBytes(const Bytes& actual, const Bytes& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == actual.end())
        << "first difference at byte " << (mismatch.first - actual.begin());
}

}  // namespace

class MergeByVersion : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MergeByVersion, PatchWithoutEntriesLeavesTheArchiveAsItIs) {
    const uint32_t version = GetParam();
    ScratchDir dir;
    // An empty patch must not even rewrite the index: the comparison covers the header and the old
    // index along with the data.
    const Bytes target = layout(version, contiguous(familyOf(version), 46,
                                                    {{"data\\a.txt", noise(100, 1)}, {"data\\b.txt", noise(90, 2)}}));
    writePatch(dir.file("p.gpf"), 0x200, {});
    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    EXPECT_EQ(run.result, UpdateResult::ok);
    EXPECT_EQ(run.out, "");
    expectSameBytes(run.bytes, target);
}

TEST_P(MergeByVersion, PatchOfDirectoriesOnlyRewritesTheIndexInNameOrder) {
    const uint32_t version = GetParam();
    const uint32_t family = familyOf(version);
    ScratchDir dir;
    // Index order z, directory, a: the rewrite sorts it. A version-1
    // directory is stored with flags 0 and written back with 2.
    const Placed a = file("data\\a.txt", 46, noise(120, 3), family);
    const uint32_t gap = 200;
    const Placed z = file("data\\z.txt", endOf(a) + gap, noise(80, 4), family);
    const Placed d = directory("data\\", family == 0x100 ? 0 : 2);
    const Bytes target = layout(version, {z, d, a}, 0, 9);
    // The patch's directory is not carried over. The expected table below holds the three old
    // records only, so the one trace of this patch is the rewritten index.
    writeFile(dir.file("p.gpf"), layout(0x200, {directory("data\\new\\", 2)}));

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    EXPECT_EQ(run.result, UpdateResult::ok);

    ArchiveEntry dirRecord = d.entry;
    dirRecord.flags = 2;
    const std::vector<ArchiveEntry> table = {dirRecord, a.entry, z.entry};
    // Starting from a copy of the target makes the comparison demand that all bytes outside the
    // new index and its header fields stay as they were, those of an abandoned old index included.
    Bytes expected = target;
    if (family == 0x100) {
        // Same records, same length: the index stays where it was.
        const uint32_t oldStart = readLe32(target.data() + 30) + 46;
        // The header is not touched, so the bias of 9 survives. A version-1 merge that places an
        // entry writes a bias worked out from the count instead.
        putBytes(expected, oldStart, version1Index(table));
        EXPECT_EQ(expected.size(), target.size());
    } else {
        // The new index goes into the first gap that holds it.
        const Bytes block = version2IndexBlock(table);
        ASSERT_LE(block.size(), gap);
        putBytes(expected, endOf(a), block);
        // Version 2 keeps the archive's bias of 9, so with three entries the words at 34 and 38
        // stay at 9 and 19 and only the position changes.
        setIndexFields(expected, endOf(a), 9, 3);
    }
    expectSameBytes(run.bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, MergeByVersion, ::testing::Values(0x103u, 0x200u),
                         [](const auto& info) { return info.param == 0x103u ? "version1" : "version2"; });

TEST(MergeVersion2, ReplacedEntryStaysUsedWhileItsNewPlaceIsChosen) {
    ScratchDir dir;
    // The new a of 1500 bytes is smaller than the old one of 2000, so an updater that freed the
    // old place first would put it back at 46 and fail the comparison.
    const std::vector<Placed> base = contiguous(0x200, 46, {{"data\\a.bin", noise(2000, 5)}, {"data\\b.bin", noise(50, 6)}});
    const Bytes target = layout(0x200, base);
    const Bytes newA = noise(1500, 7);  // would fit its own old place
    const Bytes c = noise(100, 8);
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\a.bin", newA}, {"data\\c.bin", c}});

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok);

    // The new a goes to the end (its old place is still in use); c then takes
    // the freed place at 46, and the index the rest of it.
    const Encoded encA = encode("data\\a.bin", newA, 0x200);
    const Encoded encC = encode("data\\c.bin", c, 0x200);
    const uint32_t end = static_cast<uint32_t>(target.size());
    // The order of the patch entries decides the outcome: once a has its new place the old one
    // counts as free, so c, placed next, finds it as the first gap from the front.
    Bytes expected = target;
    putBytes(expected, end, encA.stored);
    putBytes(expected, 46, encC.stored);
    const std::vector<ArchiveEntry> table = {record("data\\a.bin", end, encA, 1), base[1].entry,
                                             record("data\\c.bin", 46, encC, 1)};
    const Bytes block = version2IndexBlock(table);
    ASSERT_LE(encC.alignedLength + block.size(), uint32_t{base[0].entry.alignedLength});
    putBytes(expected, 46 + encC.alignedLength, block);
    setIndexFields(expected, 46 + encC.alignedLength, 0, 3);
    expectSameBytes(run.bytes, expected);
}

TEST(MergeVersion2, AppendedDataTurnsTheOldIndexIntoFreeSpace) {
    ScratchDir dir;
    const std::vector<Placed> base = contiguous(0x200, 46, {{"data\\a.bin", noise(300, 9)}, {"data\\b.bin", noise(300, 10)}});
    Bytes target = layout(0x200, base);
    // The room between dataEnd and the end of the file is the old index plus these 600 bytes. It
    // is no gap at first, because no entry lies behind it; x at the end of the file turns it into
    // one.
    target.resize(target.size() + 600, 0);  // bytes behind the old index
    const uint32_t dataEnd = endOf(base[1]);
    const uint32_t end = static_cast<uint32_t>(target.size());
    const Bytes x = noise(1000, 11);
    const Bytes y = noise(200, 12);
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\x.bin", x}, {"data\\y.bin", y}});

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok);

    const Encoded encX = encode("data\\x.bin", x, 0x200);
    const Encoded encY = encode("data\\y.bin", y, 0x200);
    ASSERT_GT(encX.alignedLength, end - dataEnd);  // x finds no gap
    Bytes expected = target;
    putBytes(expected, end, encX.stored);
    putBytes(expected, dataEnd, encY.stored);  // y fits where the old index was
    const std::vector<ArchiveEntry> table = {base[0].entry, base[1].entry, record("data\\x.bin", end, encX, 1),
                                             record("data\\y.bin", dataEnd, encY, 1)};
    const Bytes block = version2IndexBlock(table);
    ASSERT_LE(encY.alignedLength + block.size(), end - dataEnd);
    putBytes(expected, dataEnd + encY.alignedLength, block);
    setIndexFields(expected, dataEnd + encY.alignedLength, 0, 4);
    expectSameBytes(run.bytes, expected);
}

// An index of several megabytes inflated is deflated into a scratch file
// beside the archive and copied to its place at the end: the archive comes
// out byte for byte as with a small index, and no scratch file is left.
TEST(MergeVersion2, ALargeIndexComesOutTheSameThroughItsScratchFile) {
    // Directories have no data here, so the old index begins at 46 and no used range lies before
    // it or behind it.
    ScratchDir dir;
    std::vector<Placed> base;
    for (uint32_t i = 0; i < 90000; ++i) {
        char name[80];
        // The number is padded to six digits so that the records are made in name order. A name
        // has 53 characters, so it fits in the buffer of 80 with its terminator.
        std::snprintf(name, sizeof name, "data\\large index\\folder number %06u of a great many", i);
        base.push_back(directory(name, 2));
    }
    const Bytes target = layout(0x200, base);
    // Both names extend that of an existing directory and so sort directly behind it, which puts
    // the new records in the middle of the table rather than at its end.
    const std::string nameX = "data\\large index\\folder number 030000 of a great many\\x.bin";
    const std::string nameY = "data\\large index\\folder number 070000 of a great many\\y.bin";
    const Bytes x = noise(3000, 21);
    const Bytes y = noise(500, 22);
    writePatch(dir.file("p.gpf"), 0x200, {{nameX, x}, {nameY, y}});

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok) << run.out;

    // The first file finds no span at all and goes to the end; the second
    // then goes where the old index began, and the index (too large for the
    // rest of that place) behind the first.
    const Encoded encX = encode(nameX, x, 0x200);
    const Encoded encY = encode(nameY, y, 0x200);
    const uint32_t end = static_cast<uint32_t>(target.size());
    Bytes expected = target;
    putBytes(expected, end, encX.stored);
    putBytes(expected, 46, encY.stored);
    std::vector<ArchiveEntry> table;
    for (const Placed& placed : base) table.push_back(placed.entry);
    table.push_back(record(nameX, end, encX, 1));
    table.push_back(record(nameY, 46, encY, 1));
    std::sort(table.begin(), table.end(),
              [](const ArchiveEntry& a, const ArchiveEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    const Bytes block = version2IndexBlock(table);
    // The word at 4 is the inflated length, compared here with 4194304. The names alone make 90000
    // * 53 = 4770000 bytes, so the index passes that mark however well it is deflated.
    ASSERT_GT(readLe32(block.data() + 4), 4u << 20);  // large enough for the scratch file
    ASSERT_GT(block.size(), end - 46 - encY.alignedLength);
    const uint32_t indexAt = end + encX.alignedLength;
    putBytes(expected, indexAt, block);
    setIndexFields(expected, indexAt, 0, static_cast<uint32_t>(table.size()));
    expectSameBytes(run.bytes, expected);
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_TRUE(item.path().filename() == "target.grf" || item.path().filename() == "p.gpf") << item.path();
    }
}

// Version 1 differs from version 2 here: with no gap for it, the first entry is written over the
// old index and not at the end of the file.
TEST(MergeVersion1, FirstDataWithoutGapGoesWhereTheOldIndexBegan) {
    ScratchDir dir;
    const std::vector<Placed> base = contiguous(0x100, 46, {{"data\\a.bin", noise(100, 13)}, {"data\\b.bin", noise(100, 14)}});
    const Bytes target = layout(0x103, base);
    const uint32_t oldIndex = endOf(base[1]);
    const uint32_t end = static_cast<uint32_t>(target.size());
    // x is short enough to end inside the old index. The next entry still goes to the old end of
    // the file and not directly behind x, so the rest of the old index remains between the two.
    const Bytes x = noise(40, 15);
    const Bytes y = noise(300, 16);
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\x.gat", x}, {"data\\y.txt", y}});

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok);

    // The patch is a version-2 archive, so its data has to be inflated and encoded anew; the
    // expected bytes are therefore those of family 0x100.
    const Encoded encX = encode("data\\x.gat", x, 0x100);
    const Encoded encY = encode("data\\y.txt", y, 0x100);
    ASSERT_LT(oldIndex + encX.alignedLength, end);  // part of the old index stays in the file
    Bytes expected = target;
    putBytes(expected, oldIndex, encX.stored);
    putBytes(expected, end, encY.stored);
    // Merged version-1 entries carry flags 5 (leading blocks) or 3 (mixed).
    const std::vector<ArchiveEntry> table = {base[0].entry, base[1].entry, record("data\\x.gat", oldIndex, encX, 5),
                                             record("data\\y.txt", end, encY, 3)};
    const uint32_t indexPosition = end + encY.alignedLength;
    putBytes(expected, indexPosition, version1Index(table));
    // Once an entry is placed, version 1 writes the bias (count + 7) * 1984, here 11 * 1984 =
    // 21824, and so 21835 at 38.
    setIndexFields(expected, indexPosition, (4 + 7) * 1984, 4);
    expectSameBytes(run.bytes, expected);

    // And the result reads back with the merged contents.
    ArchiveSet check(consoleReporter());
    ASSERT_EQ(check.openArchive(dir.file("target.grf").c_str()), OpenResult::opened);
    ASSERT_TRUE(check.readEntry("data\\x.gat"));
    EXPECT_EQ(Bytes(check.entryData(), check.entryData() + check.entryDataLength()), x);
    ASSERT_TRUE(check.readEntry("data\\y.txt"));
    EXPECT_EQ(Bytes(check.entryData(), check.entryData() + check.entryDataLength()), y);
}

namespace {

// A version-1 index whose name blocks carry extra zero blocks (readers accept
// any block count), so that a rewritten index comes out shorter.
Bytes paddedVersion1Index(const std::vector<ArchiveEntry>& table, size_t extraBlocks) {
    Bytes index;
    for (const ArchiveEntry& entry : table) {
        const size_t nameLength = std::strlen(entry.name);
        // The block length is a multiple of 8 that leaves room for the name's terminator. For
        // data\a.bin, 10 characters, 11 rounds down to 8 and 8 is added, which gives 16; two extra
        // blocks make it 32.
        const size_t n = ((nameLength + 1) & ~size_t{7}) + 8 + 8 * extraBlocks;
        Bytes block(n, 0);
        std::memcpy(block.data(), entry.name, nameLength);
        encodeEntryName(block.data(), n);
        uint8_t field[4];
        // n + 6 is the distance from the start of the record to its tail: this 4-byte field, the 2
        // bytes after it and the name block. For n = 32 it is 38.
        writeLe32(field, static_cast<uint32_t>(n + 6));
        index.insert(index.end(), field, field + 4);
        index.push_back(0x29);
        index.push_back(0);
        index.insert(index.end(), block.begin(), block.end());
        // The 21-byte tail starts with 4 zero bytes. The stored lengths carry fixed additions, and
        // the first also has realLength in it: compressed 104 and real 100 give 919. The offset
        // counts from 46, so a file at the start of the data has 0 there.
        Bytes tail(21, 0);
        writeLe32(tail.data() + 4, entry.compressedLength + entry.realLength + 715);
        writeLe32(tail.data() + 8, entry.alignedLength + 37579);
        writeLe32(tail.data() + 12, entry.realLength);
        tail[16] = entry.flags;
        writeLe32(tail.data() + 17, entry.offset - 46);
        index.insert(index.end(), tail.begin(), tail.end());
    }
    return index;
}

struct GapIndexCase {
    const char* name;
    size_t paddedBlocks;  // extra blocks in the old index's names
    bool addName;         // the patch adds a name (else it replaces b)
};

void PrintTo(const GapIndexCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class MergeVersion1Gaps : public ::testing::TestWithParam<GapIndexCase> {};

TEST_P(MergeVersion1Gaps, IndexPlacementWhenEveryEntryFoundAGap) {
    const GapIndexCase& c = GetParam();
    ScratchDir dir;
    const Placed a = file("data\\a.bin", 46, noise(100, 17), 0x100);
    // The 300 bytes in front of b take the patch's entry, so no data goes behind the entries and
    // only the index's own length decides its place. That holds for a new b too, as the old b
    // keeps its place until the new one is chosen.
    const Placed b = file("data\\b.bin", endOf(a) + 300, noise(100, 18), 0x100);
    Bytes target = layout(0x103, {a, b});
    const uint32_t oldIndex = endOf(b);
    if (c.paddedBlocks > 0) {
        // The padded index replaces the one from layout at the same position, so the header's
        // index position stays right.
        target.resize(oldIndex);
        const Bytes padded = paddedVersion1Index({a.entry, b.entry}, c.paddedBlocks);
        target.insert(target.end(), padded.begin(), padded.end());
    }
    const uint32_t end = static_cast<uint32_t>(target.size());
    const std::string name = c.addName ? "data\\c.bin" : "data\\b.bin";
    const Bytes data = noise(100, 19);
    writePatch(dir.file("p.gpf"), 0x200, {{name, data}});

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok);

    const Encoded enc = encode(name, data, 0x100);
    Bytes expected = target;
    putBytes(expected, endOf(a), enc.stored);  // into the gap behind a
    std::vector<ArchiveEntry> table = {a.entry, b.entry};
    const ArchiveEntry placed = record(name, endOf(a), enc, 3);
    if (c.addName) {
        table.push_back(placed);
    } else {
        table[1] = placed;
    }
    const Bytes index = version1Index(table);
    // A shorter index moves so that it ends the file; otherwise it stays at
    // the old index's place (and the file grows when it is longer).
    const uint32_t indexPosition = index.size() < end - oldIndex ? end - static_cast<uint32_t>(index.size()) : oldIndex;
    putBytes(expected, indexPosition, index);
    const uint32_t count = static_cast<uint32_t>(table.size());
    // The bias follows the new count even when the index stays in place: 17856 for two entries,
    // 19840 for three.
    setIndexFields(expected, indexPosition, (count + 7) * 1984, count);
    expectSameBytes(run.bytes, expected);
    EXPECT_EQ(tableOf(dir.file("target.grf")).size(), table.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeVersion1Gaps,
                         ::testing::Values(GapIndexCase{"shorter_index_moves_to_the_end", 2, false},
                                           GapIndexCase{"same_length_stays", 0, false},
                                           GapIndexCase{"longer_index_grows_the_file", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class MergeExactGap : public ::testing::TestWithParam<int> {};

TEST_P(MergeExactGap, AGapOfExactlyTheSizeIsUsedOneByteLessIsNot) {
    const int shortBy = GetParam();
    ScratchDir dir;
    const Bytes data = noise(150, 20);
    const Encoded enc = encode("data\\c.bin", data, 0x200);
    const Placed a = file("data\\a.bin", 46, noise(100, 21), 0x200);
    // The gap is measured from c's own encoded size, so the cases 0 and 1 stand on the two sides
    // of the fit test whatever length the compression yields.
    const uint32_t gap = enc.alignedLength - shortBy;
    const Placed b = file("data\\b.bin", endOf(a) + gap, noise(100, 22), 0x200);
    const Bytes target = layout(0x200, {a, b});
    const uint32_t end = static_cast<uint32_t>(target.size());
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\c.bin", data}});

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok);

    const uint32_t position = shortBy == 0 ? endOf(a) : end;
    Bytes expected = target;
    putBytes(expected, position, enc.stored);
    const Bytes block = version2IndexBlock({a.entry, b.entry, record("data\\c.bin", position, enc, 1)});
    // With c in the gap nothing lies behind the old index, so its space is not reused: the new
    // index is appended at the end of the file and the old one stays in front of it.
    uint32_t indexPosition = end;  // no gap left: behind everything
    if (shortBy != 0) {
        ASSERT_LE(block.size(), gap);
        // c at the end makes the old index's place a gap too, but this one lies further forward
        // and the index takes the first that holds it.
        indexPosition = endOf(a);  // the gap c did not fit holds the index
    }
    putBytes(expected, indexPosition, block);
    setIndexFields(expected, indexPosition, 0, 3);
    expectSameBytes(run.bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(ShortBy, MergeExactGap, ::testing::Values(0, 1));

TEST(MergeVersion2, OverlappingEntriesLeaveNoGapBetweenThem) {
    ScratchDir dir;
    const Placed a = file("data\\a.bin", 46, noise(100, 23), 0x200);
    // A gap search has to use the furthest end reached so far. Taking the end of a as free would
    // put x over the data of b, which starts at 80 and runs on past it.
    const Placed b = file("data\\b.bin", 80, noise(100, 24), 0x200);  // starts inside a
    const Placed c = file("data\\c.bin", 400, noise(100, 25), 0x200);
    const Bytes target = layout(0x200, {a, b, c});
    const uint32_t end = static_cast<uint32_t>(target.size());
    const Bytes data = noise(20, 26);
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\x.bin", data}});

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok);

    // Not behind a (inside b), but behind b.
    const Encoded enc = encode("data\\x.bin", data, 0x200);
    Bytes expected = target;
    putBytes(expected, endOf(b), enc.stored);
    const Bytes block = version2IndexBlock({a.entry, b.entry, c.entry, record("data\\x.bin", endOf(b), enc, 1)});
    const uint32_t afterX = endOf(b) + enc.alignedLength;
    // Whether the block fits in front of c depends on its deflated size, so both outcomes are
    // worked out. The fallback is the end of the file because nothing was placed behind the old
    // index.
    const uint32_t indexPosition = afterX + block.size() <= 400 ? afterX : end;
    putBytes(expected, indexPosition, block);
    setIndexFields(expected, indexPosition, 0, 4);
    expectSameBytes(run.bytes, expected);
}

TEST(MergeNames, ReplacementMatchesNamesByteForByte) {
    ScratchDir dir;
    const Bytes target = layout(0x200, contiguous(0x200, 46, {{"data\\A.txt", noise(30, 27)}}));
    // The two names differ in the case of one letter. The upper-case one replaces the old entry
    // and the lower-case one is new, so two entries result; matching without regard to case would
    // leave one.
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\a.txt", textBytes("lower")}, {"data\\A.txt", textBytes("upper")}});
    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok);
    ArchiveSet check(consoleReporter());
    ASSERT_EQ(check.openArchive(dir.file("target.grf").c_str()), OpenResult::opened);
    ASSERT_EQ(check.entryCount(), 2);
    ASSERT_TRUE(check.readEntry("data\\A.txt"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(check.entryData()), check.entryDataLength()), "upper");
    ASSERT_TRUE(check.readEntry("data\\a.txt"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(check.entryData()), check.entryDataLength()), "lower");
}

// A patch that holds a directory and a file of the same name merges the
// file's data, whichever of the two its table holds first: a directory has
// no data to give (its record may still claim some bytes).
class MergeFileBesideDirectory : public ::testing::TestWithParam<bool> {};

TEST_P(MergeFileBesideDirectory, TheFileIsMergedNotTheDirectory) {
    ScratchDir dir;
    const Bytes target = layout(0x200, contiguous(0x200, 46, {{"data\\a.txt", noise(30, 28)}}));
    const Placed content = file("data\\a.txt", 46, textBytes("the file's data"), 0x200);
    // The claimed record has flags 2, which makes it a directory, but points at real stored bytes
    // with other contents. If it were taken as a file, the text read back at the end would show
    // it.
    const Placed claimed = file("data\\a.txt", endOf(content), textBytes("bytes a directory claims"), 0x200, 2);
    const bool directoryFirst = GetParam();
    writeFile(dir.file("p.gpf"), layout(0x200, directoryFirst ? std::vector<Placed>{claimed, content}
                                                              : std::vector<Placed>{content, claimed}));
    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    ASSERT_EQ(run.result, UpdateResult::ok);
    ArchiveSet check(consoleReporter());
    ASSERT_EQ(check.openArchive(dir.file("target.grf").c_str()), OpenResult::opened);
    ASSERT_EQ(check.entryCount(), 1);
    ASSERT_TRUE(check.readEntry("data\\a.txt"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(check.entryData()), check.entryDataLength()),
              "the file's data");
}

INSTANTIATE_TEST_SUITE_P(Orders, MergeFileBesideDirectory, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "directoryFirst" : "fileFirst"; });

namespace {

// A PAK (names as stored) or headerless (nibble-swapped names, tag 0x12)
// archive with one LZSS entry of literals.
Bytes trailerArchive(bool headerless) {
    const std::string text = "hello";
    // The leading 0 makes the bytes after it literals, so the stream is 1 + 5 = 6 bytes long and
    // the index starts at 6.
    Bytes out = {0};
    out.insert(out.end(), text.begin(), text.end());
    const uint32_t streamLength = static_cast<uint32_t>(out.size());
    const uint32_t indexStart = static_cast<uint32_t>(out.size());
    const std::string name = "data\\h.txt";
    out.push_back(static_cast<uint8_t>(name.size()));
    out.push_back(1);
    // The three words are the stream's offset, its length and the inflated length: 0, 6 and 5.
    Bytes field(12, 0);
    writeLe32(field.data(), 0);
    writeLe32(field.data() + 4, streamLength);
    writeLe32(field.data() + 8, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), field.begin(), field.end());
    for (char ch : name) {
        const uint8_t byte = static_cast<uint8_t>(ch);
        // Swapping the halves of each byte turns 0x64, the letter d, into 0x46; the cast drops the
        // bits that the shift moves above the byte.
        out.push_back(headerless ? static_cast<uint8_t>((byte >> 4) | (byte << 4)) : byte);
    }
    out.push_back(0);
    Bytes trailer(9, 0);
    writeLe32(trailer.data(), indexStart);
    writeLe32(trailer.data() + 4, 0);
    trailer[8] = 0x12;
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

}  // namespace

class MergeNoGrfIndex : public ::testing::TestWithParam<bool> {};

TEST_P(MergeNoGrfIndex, TargetIsLeftUnchangedWithoutAMessage) {
    const bool headerless = GetParam();
    ScratchDir dir;
    const std::string path = dir.file(headerless ? "old.grf" : "old.pak");
    const Bytes original = trailerArchive(headerless);
    writeFile(path, original);
    // The patch has the name that the target already holds, so a merge that did go ahead would
    // show in the file. The result is ok all the same, so ok does not by itself tell that anything
    // was merged.
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\h.txt", textBytes("new")}});
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
    ASSERT_EQ(set.entryCount(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(set.mergePatch(dir.file("p.gpf").c_str()), UpdateResult::ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(readFile(path), original);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MergeNoGrfIndex, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "headerless" : "pak"; });

// ---- failures ----

TEST(MergeFailures, SeveralOpenArchivesChangeNothing) {
    ScratchDir dir;
    const Bytes target = layout(0x200, contiguous(0x200, 46, {{"data\\a.txt", noise(30, 28)}}));
    writeFile(dir.file("one.grf"), target);
    writeFile(dir.file("two.grf"), target);
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\b.txt", textBytes("b")}});
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(dir.file("one.grf").c_str()), OpenResult::opened);
    ASSERT_EQ(set.openArchive(dir.file("two.grf").c_str()), OpenResult::opened);
    testing::internal::CaptureStdout();
    EXPECT_EQ(set.mergePatch(dir.file("p.gpf").c_str()), UpdateResult::notChanged);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("exactly one archive"), std::string::npos) << out;
    EXPECT_EQ(readFile(dir.file("one.grf")), target);
    EXPECT_EQ(readFile(dir.file("two.grf")), target);
}

TEST(MergeFailures, MissingPatchChangesNothing) {
    ScratchDir dir;
    const Bytes target = layout(0x103, contiguous(0x100, 46, {{"data\\a.txt", noise(30, 29)}}));
    const MergeRun run = merge(dir, target, dir.file("absent.gpf"));
    EXPECT_EQ(run.result, UpdateResult::notChanged);
    EXPECT_EQ(run.out, "file " + dir.file("absent.gpf") + " not found.\n");
    EXPECT_EQ(run.bytes, target);
}

TEST(MergeFailures, TargetThatCannotBeOpenedForUpdateIsReported) {
    ScratchDir dir;
    const std::string path = dir.file("target.grf");
    const Bytes target = layout(0x200, contiguous(0x200, 46, {{"data\\a.txt", noise(30, 30)}}));
    writeFile(path, target);
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\b.txt", textBytes("b")}});
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
    // The archive's path no longer names a file that can be written.
    std::filesystem::rename(path, dir.file("moved.grf"));
    // A directory in the archive's place cannot be opened for writing, whatever rights the test
    // runs with. The archive itself survives as moved.grf for the comparison at the end.
    std::filesystem::create_directory(path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(set.mergePatch(dir.file("p.gpf").c_str()), UpdateResult::notChanged);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind from position 0 asks whether the output starts with this text; the system's own reason
    // follows it and is left open.
    EXPECT_EQ(out.rfind("can not open " + path + " for update: ", 0), 0u) << out;
    EXPECT_NE(out.find("Nothing is changed."), std::string::npos);
    // The set still describes the archive as it is.
    EXPECT_EQ(set.entryCount(), 1);
    EXPECT_EQ(set.findEntry("data\\b.txt"), nullptr);
    EXPECT_EQ(readFile(dir.file("moved.grf")), target);
}

TEST(MergeFailures, DamagedTargetIndexIsNotRewritten) {
    ScratchDir dir;
    Bytes target = layout(0x103, contiguous(0x100, 46, {{"data\\a.txt", noise(30, 31)}}));
    // Three bytes are too few for a record, yet a version-1 index is read up to the end of the
    // file, so they count as a damaged record and not as padding.
    target.insert(target.end(), {1, 2, 3});  // a broken last index record
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\b.txt", textBytes("b")}});
    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    EXPECT_EQ(run.result, UpdateResult::notChanged);
    EXPECT_NE(run.out.find("is damaged: it is not rewritten"), std::string::npos) << run.out;
    EXPECT_EQ(run.bytes, target);
}

TEST(MergeFailures, EntryThatDoesNotDecompressIsReportedAndLeftOut) {
    ScratchDir dir;
    const Bytes target = layout(0x200, contiguous(0x200, 46, {{"data\\a.txt", noise(30, 32)}}));
    writeFile(dir.file("start.grf"), target);
    // The record claims that 24 stored bytes inflate to 100, but 24 times 0x55 is no valid stream.
    // The good entry begins at 46 + 24 = 70, right behind it, and must still be merged.
    Placed bad{record("data\\bad.bin", 46, 24, 24, 100, 1), Bytes(24, 0x55)};
    const Placed good = file("data\\good.bin", 70, noise(60, 33), 0x200);
    writeFile(dir.file("p.gpf"), layout(0x200, {bad, good}));

    // The reference works on a copy, start.grf, because merge writes target.grf itself. What it
    // prints is captured and dropped, and this capture has to end before merge starts its own.
    ReferenceUpdate reference(dir.file("start.grf"));
    testing::internal::CaptureStdout();
    reference.merge(dir.file("p.gpf"));
    testing::internal::GetCapturedStdout();

    const MergeRun run = merge(dir, target, dir.file("p.gpf"));
    EXPECT_EQ(run.result, UpdateResult::entriesSkipped);
    EXPECT_NE(run.out.find("uncompress error. file data\\bad.bin, Zret = "), std::string::npos) << run.out;
    expectSameBytes(run.bytes, reference.bytes());
    EXPECT_EQ(namesOf(tableOf(dir.file("target.grf"))), "data\\a.txt;data\\good.bin;");
}

// A merge whose writes fail half-way leaves the set as it was: the table
// changes only once the file is committed.
TEST(MergeFailures, FailedWriteLeavesTheSetAsItWas) {
    ScratchDir dir;
    const std::string path = dir.file("target.grf");
    writeFile(path, layout(0x200, contiguous(0x200, 46, {{"data\\a.txt", noise(30, 40)}})));
    writePatch(dir.file("p.gpf"), 0x200, {{"data\\b.txt", noise(30, 41)}, {"data\\c.txt", noise(30, 42)}});
    ArchiveSet set(consoleReporter());
    ASSERT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
    testing::internal::CaptureStdout();
    platform::injectWriteFailure(2);  // b's data is written, c's fails
    const UpdateResult result = set.mergePatch(dir.file("p.gpf").c_str());
    // Set back at once, so that no later write of this process meets the injected failure.
    platform::injectWriteFailure(0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, UpdateResult::failed);
    EXPECT_EQ(out, "can not write " + path + ": Input/output error.\n" + path +
                       " is as it was before: the update stopped and what it had written was put back.\n");
    ASSERT_EQ(set.entryCount(), 1);
    EXPECT_STREQ(set.entryAt(0).name, "data\\a.txt");
    EXPECT_EQ(set.findEntry("data\\b.txt"), nullptr);
}

// The reporter hears one progress step per patch entry and may cancel between
// entries: what was placed before is committed with a valid index.
TEST(MergeProgress, CancelStopsBetweenEntriesWithAValidArchive) {
    ScratchDir dir;
    const std::string path = dir.file("target.grf");
    writeFile(path, layout(0x103, contiguous(0x100, 46, {{"data\\a.txt", noise(30, 43)}})));
    writePatch(dir.file("p.gpf"), 0x200,
               {{"data\\b.txt", noise(20, 44)}, {"data\\c.txt", noise(20, 45)}, {"data\\d.txt", noise(20, 46)}});
    struct Listener {
        std::vector<std::pair<uint64_t, uint64_t>> steps;
        std::vector<ReportKind> reports;
    } listener;
    Reporter reporter;
    reporter.context = &listener;
    reporter.report = [](void* context, const Report& r) { static_cast<Listener*>(context)->reports.push_back(r.kind); };
    reporter.progress = [](void* context, uint64_t done, uint64_t total, uint64_t, uint64_t) {
        static_cast<Listener*>(context)->steps.emplace_back(done, total);
    };
    // Progress for an entry comes before the question whether to go on. After b and c there are
    // two steps, so the merge stops before d.
    reporter.cancelled = [](void* context) { return static_cast<Listener*>(context)->steps.size() == 2; };
    ArchiveSet set(reporter);
    ASSERT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
    EXPECT_EQ(set.mergePatch(dir.file("p.gpf").c_str()), UpdateResult::cancelled);
    EXPECT_EQ(listener.steps, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 3}, {2, 3}}));
    EXPECT_TRUE(listener.reports.empty());
    EXPECT_EQ(namesOf(tableOf(path)), "data\\a.txt;data\\b.txt;data\\c.txt;");
    // A cancelled merge is committed and not rolled back, so the set's own table has to show b and
    // c as well as the file.
    std::string names;
    for (const TableEntry& entry : set.reader().entries()) names += std::string(entry.name) + ";";
    EXPECT_EQ(names, "data\\a.txt;data\\b.txt;data\\c.txt;");
    ArchiveSet check(consoleReporter());
    ASSERT_EQ(check.openArchive(path.c_str()), OpenResult::opened);
    ASSERT_TRUE(check.readEntry("data\\c.txt"));
    EXPECT_EQ(Bytes(check.entryData(), check.entryData() + check.entryDataLength()), noise(20, 45));
}

// An interrupt the reporter tells of, at each point where the merge asks in
// turn (before every write, between entries, before the journal goes):
// the merge stops, reports nothing, and the archive is byte for byte what
// it was, without a journal; the reader still describes it. Asked fewer
// times, the merge completes.
TEST(MergeInterrupt, EveryPointPutsTheArchiveBack) {
    for (const uint32_t version : {0x103u, 0x200u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        ScratchDir dir;
        const std::string path = dir.file("target.grf");
        const Bytes before = layout(version, contiguous(familyOf(version), 46,
                                                        {{"data\\a.txt", noise(3000, 47)}, {"data\\b.txt", noise(50, 48)}}));
        writePatch(dir.file("p.gpf"), 0x200,
                   {{"data\\a.txt", noise(2000, 49)}, {"data\\c.txt", noise(5000, 50)}, {"data\\d.txt", noise(10, 51)}});
        struct Listener {
            uint64_t asked = 0;
            uint64_t stopAt = 0;
            std::vector<ReportKind> reports;
        } listener;
        Reporter reporter;
        reporter.context = &listener;
        reporter.report = [](void* context, const Report& r) { static_cast<Listener*>(context)->reports.push_back(r.kind); };
        // Counts each question and answers yes from number stopAt on, so a merge that asks again
        // while it stops gets the same answer.
        reporter.interrupted = [](void* context) {
            auto* l = static_cast<Listener*>(context);
            return ++l->asked >= l->stopAt;
        };
        uint64_t stopAt = 1;
        // Each round lets the merge get one question further. If it asks nine times in all, rounds
        // 1 to 9 are interrupted and round 10 completes and ends the loop; the limit of 1000 is
        // there for a merge that does not complete.
        for (; stopAt < 1000; ++stopAt) {
            SCOPED_TRACE("interrupted at ask " + std::to_string(stopAt));
            writeFile(path, before);
            listener = Listener{0, stopAt, {}};
            ArchiveSet set(reporter);
            ASSERT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
            const UpdateResult result = set.mergePatch(dir.file("p.gpf").c_str());
            // Fewer questions than stopAt means that the answer was never yes, so the merge must
            // have run to its end.
            if (listener.asked < stopAt) {
                EXPECT_EQ(result, UpdateResult::ok);
                break;
            }
            EXPECT_EQ(result, UpdateResult::interrupted);
            EXPECT_TRUE(listener.reports.empty());
            expectSameBytes(readFile(path), before);
            EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
            EXPECT_EQ(set.entryCount(), 2);
        }
        // stopAt is now one more than the number of questions, so a value above 4 means at least
        // four of them.
        EXPECT_GT(stopAt, 4u) << "the merge asks before each of its writes";
        EXPECT_EQ(namesOf(tableOf(path)), "data\\a.txt;data\\b.txt;data\\c.txt;data\\d.txt;");
    }
}

}  // namespace varnol
