// Randomised workloads: a merge, a removal and a second merge on archives laid
// out with gaps of exactly the patch entries' sizes, overlapping and
// equal-offset entries, directories and repeated names. After every step the
// file must equal, byte for byte, what the reference updater (used ranges and
// table recomputed for every placement) writes from the same starting file.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "merge_fixture.h"

namespace varnol {

using namespace mergefx;

namespace {

struct Scale {
    const char* name;
    int seeds;
    uint32_t maxBaseEntries;
    uint32_t maxPatchEntries;
    uint32_t poolSize;
};

void PrintTo(const Scale& scale, std::ostream* os) { *os << scale.name; }

class Workload {
public:
    // random_ is the first member and so is seeded before the body draws from it. A seed fixes the
    // whole workload as long as the later calls come in the same order.
    Workload(uint32_t seed, const Scale& scale) : random_(seed), scale_(scale) {
        version_ = pick(2) == 0 ? 0x103 : 0x200;
        static const char* const kExtensions[] = {".txt", ".gat", ".act", ".bmp", ".STR"};
        for (uint32_t i = 0; i < scale.poolSize; ++i) {
            pool_.push_back("data\\n" + std::to_string(i) + kExtensions[pick(5)]);
        }
        pool_.push_back("data\\N0.txt");  // differs from a pool name in case only
    }

    uint32_t version() const { return version_; }
    uint32_t family() const { return familyOf(version_); }

    uint32_t pick(uint32_t bound) { return static_cast<uint32_t>(random_() % bound); }
    const std::string& anyName() { return pool_[pick(static_cast<uint32_t>(pool_.size()))]; }

    Bytes anyData() {
        // One draw in four is short, 0 to 11 bytes, the others run up to 699, so empty files do
        // occur. The repeated 11-character text shrinks under compression while the random bytes
        // do not, which spreads the stored sizes.
        const uint32_t length = pick(4) == 0 ? pick(12) : pick(700);
        Bytes data(length);
        const bool compressible = pick(2) == 0;
        for (uint32_t i = 0; i < length; ++i) {
            data[i] = compressible ? static_cast<uint8_t>("patch data "[i % 11]) : static_cast<uint8_t>(random_());
        }
        return data;
    }

    // A patch of files and directories; its aligned sizes in the target's
    // family become the gap sizes of the base.
    Bytes patch() {
        std::vector<Placed> entries;
        uint32_t offset = 46;
        const uint32_t count = pick(scale_.maxPatchEntries + 1);
        for (uint32_t i = 0; i < count; ++i) {
            if (pick(8) == 0) {
                entries.push_back(directory("data\\dir" + std::to_string(pick(3)) + "\\", 2));
                continue;
            }
            const std::string& name = anyName();
            const Bytes data = anyData();
            entries.push_back(file(name, offset, data, 0x200));
            offset = entries.back().entry.offset + entries.back().entry.alignedLength;
            // The merge stores the data anew in the target's family, so the size that a gap has to
            // match is the one encode gives for family(), not the alignedLength of the patch's own
            // record.
            sizes_.push_back(encode(name, data, family()).alignedLength);
        }
        return layout(pick(2) == 0 ? 0x200 : 0x103, entries);
    }

    Bytes base() {
        std::vector<Placed> entries;
        // gapSize() draws on sizes_, so both patches have to be made before the base; with sizes_
        // empty it gives random sizes. One archive in four starts with a gap in front of its first
        // entry.
        uint32_t offset = 46 + (pick(4) == 0 ? gapSize() : 0);
        const uint32_t count = pick(scale_.maxBaseEntries + 1);
        for (uint32_t i = 0; i < count; ++i) {
            if (pick(10) == 0) {
                entries.push_back(directory("data\\dir" + std::to_string(pick(3)) + "\\", family() == 0x100 ? 0 : 2));
                continue;
            }
            const std::string& name = anyName();
            const Bytes data = anyData();
            // A repeated name keeps the data laid out last, and other() hands that out as the same
            // contents.
            baseData_[name] = data;
            entries.push_back(file(name, offset, data, family()));
            const ArchiveEntry& placed = entries.back().entry;
            const uint32_t end = placed.offset + placed.alignedLength;
            // Of ten draws one steps back into the entry just placed, three leave a gap and six
            // continue at its end. With an entry at 46 of aligned length 40, case 0 gives a next
            // offset of 46 to 85, and 46 itself makes two entries share an offset.
            switch (pick(10)) {
            case 0: offset = placed.offset + pick(placed.alignedLength); break;  // overlaps, or shares the offset
            case 1: case 2: offset = end + gapSize(); break;
            case 3: offset = end + 1 + pick(40); break;
            default: offset = end; break;
            }
        }
        std::shuffle(entries.begin(), entries.end(), random_);
        Bytes bytes = layout(version_, entries, 0, pick(2) == 0 ? 0 : pick(50));
        // Only version 2 gets bytes behind its index. A version-1 index runs to the end of the
        // file, and stray bytes there make the merge refuse the archive as damaged.
        if (family() == 0x200 && pick(3) == 0) bytes.resize(bytes.size() + pick(300), 0);
        return bytes;
    }

    // The archive whose entries are removed: same, different or empty
    // contents under names of the pool.
    Bytes other() {
        std::vector<Placed> entries;
        uint32_t offset = 46;
        const uint32_t count = pick(scale_.maxPatchEntries + 2);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string& name = anyName();
            Bytes data;
            switch (pick(4)) {
            // Needs base() to have run. Half of the draws repeat the base's data for the name, so
            // that the removal meets equal contents; a name the base lacks gets fresh data
            // instead.
            case 0: case 1: data = baseData_.count(name) ? baseData_[name] : anyData(); break;
            case 2: data = anyData(); break;
            default: break;  // empty: never removes anything
            }
            entries.push_back(file(name, offset, data, 0x200));
            offset = entries.back().entry.offset + entries.back().entry.alignedLength;
        }
        return layout(0x200, entries);
    }

private:
    // A quarter of the gaps, and all of them while no patch size is known, are 1 to 200 bytes. The
    // others start from a patch entry's size, half of them exactly: for size 120 the six equally
    // likely results are 120 three times, 119, 121 and 128, which tries the fit test on both sides
    // of its limit.
    uint32_t gapSize() {
        if (sizes_.empty() || pick(4) == 0) return 1 + pick(200);
        const uint32_t size = sizes_[pick(static_cast<uint32_t>(sizes_.size()))];
        static const int kShift[] = {0, 0, 0, -1, 1, 8};
        return size + kShift[pick(6)];
    }

    std::mt19937 random_;
    Scale scale_;
    uint32_t version_;
    std::vector<std::string> pool_;
    std::vector<uint32_t> sizes_;
    std::map<std::string, Bytes> baseData_;
};

void expectSameFile(const std::string& path, const Bytes& expected, const std::string& what) {
    const Bytes actual = readFile(path);
    // The sizes must agree first, because std::mismatch runs over the length of actual and would
    // read past a shorter expected. A failed ASSERT leaves this helper only, and the calling test
    // goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    ASSERT_TRUE(mismatch.first == actual.end()) << what << ": first difference at byte "
                                                << (mismatch.first - actual.begin());
}

// After an update the set's table holds what the rewritten file's index
// holds, in name order (entries of equal names in any order among
// themselves), so that lookups and reads go on working on the set.
void expectTableMatchesFile(const ArchiveSet& set, const std::string& path, const std::string& what) {
    std::vector<ArchiveEntry> mine;
    for (const TableEntry& entry : set.reader().entries()) mine.push_back(toArchiveEntry(entry));
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end(), [](const ArchiveEntry& a, const ArchiveEntry& b) {
        return std::strcmp(a.name, b.name) < 0;
    })) << what;
    std::vector<ArchiveEntry> theirs = tableOf(path);
    // Equal names have no fixed order, so both tables are sorted by all their bytes before they
    // are compared pairwise. memcmp takes in the whole record, so bytes outside a name's text have
    // to agree too.
    const auto byBytes = [](const ArchiveEntry& a, const ArchiveEntry& b) { return std::memcmp(&a, &b, sizeof a) < 0; };
    std::sort(mine.begin(), mine.end(), byBytes);
    std::sort(theirs.begin(), theirs.end(), byBytes);
    ASSERT_EQ(mine.size(), theirs.size()) << what;
    for (size_t i = 0; i < mine.size(); ++i) {
        ASSERT_EQ(std::memcmp(&mine[i], &theirs[i], sizeof mine[i]), 0) << what << ": entry " << theirs[i].name;
    }
}

}  // namespace

class MergeRandom : public ::testing::TestWithParam<Scale> {};

// Each step works on the file the step before left behind. The reference starts from that same
// file and computes its result first, because the updater then rewrites the target in place; so
// each comparison judges one step alone.
TEST_P(MergeRandom, FastUpdaterWritesWhatTheReferenceWrites) {
    const Scale& scale = GetParam();
    for (int seed = 1; seed <= scale.seeds; ++seed) {
        const std::string what = std::string(scale.name) + " seed " + std::to_string(seed);
        ScratchDir dir;
        Workload work(static_cast<uint32_t>(seed), scale);
        const std::string target = dir.file("target.grf");
        // The order is fixed: both patches, then the base that takes gap sizes from them, then
        // other, which takes contents from the base.
        writeFile(dir.file("p1.gpf"), work.patch());
        writeFile(dir.file("p2.gpf"), work.patch());
        writeFile(target, work.base());
        writeFile(dir.file("other.gpf"), work.other());
        const int mode = 1 + static_cast<int>(work.pick(2));

        testing::internal::CaptureStdout();  // uncompress errors of overlapping entries
        ReferenceUpdate first(target);
        first.merge(dir.file("p1.gpf"));
        {
            ArchiveSet set(consoleReporter());
            ASSERT_EQ(set.openArchive(target.c_str()), OpenResult::opened) << what;
            const UpdateResult result = set.mergePatch(dir.file("p1.gpf").c_str());
            ASSERT_TRUE(result == UpdateResult::ok || result == UpdateResult::entriesSkipped) << what;
            expectTableMatchesFile(set, target, what + " first merge");
        }
        std::string out = testing::internal::GetCapturedStdout();
        expectSameFile(target, first.bytes(), what + " first merge\n" + out);

        testing::internal::CaptureStdout();
        ArchiveSet other(consoleReporter());
        ASSERT_EQ(other.openArchive(dir.file("other.gpf").c_str()), OpenResult::opened) << what;
        ReferenceUpdate removal(target);
        removal.remove(other, mode);
        {
            ArchiveSet set(consoleReporter());
            ASSERT_EQ(set.openArchive(target.c_str()), OpenResult::opened) << what;
            const UpdateResult result = set.removeEntries(other, mode);
            ASSERT_TRUE(result == UpdateResult::ok || result == UpdateResult::entriesSkipped) << what;
            expectTableMatchesFile(set, target, what + " removal");
        }
        out = testing::internal::GetCapturedStdout();
        expectSameFile(target, removal.bytes(), what + " removal\n" + out);

        testing::internal::CaptureStdout();
        ReferenceUpdate second(target);
        second.merge(dir.file("p2.gpf"));
        {
            ArchiveSet set(consoleReporter());
            ASSERT_EQ(set.openArchive(target.c_str()), OpenResult::opened) << what;
            const UpdateResult result = set.mergePatch(dir.file("p2.gpf").c_str());
            ASSERT_TRUE(result == UpdateResult::ok || result == UpdateResult::entriesSkipped) << what;
            expectTableMatchesFile(set, target, what + " second merge");
        }
        out = testing::internal::GetCapturedStdout();
        expectSameFile(target, second.bytes(), what + " second merge\n" + out);
    }
}

// The small scale runs 400 seeds over 13 names, which makes repeats and replacements frequent; the
// large one runs 12 seeds with up to 600 base entries and 150 patch entries over 501 names.
INSTANTIATE_TEST_SUITE_P(Scales, MergeRandom,
                         ::testing::Values(Scale{"small", 400, 10, 8, 12}, Scale{"large", 12, 600, 150, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace varnol
