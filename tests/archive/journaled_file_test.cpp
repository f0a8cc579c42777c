// The file an in-place update writes through. Whatever mix of writes it is
// given (inside the old length, batched or on their own, beyond it, over
// each other, across the old end), a commit leaves exactly the bytes a plain
// file would hold after the same writes and no journal, and a rollback leaves
// the old bytes and length, reported once, and no journal. An interrupt stops
// the next write; the rollback then puts the archive back without a word.
#include <gtest/gtest.h>

#include <vector>

#include "archive/journaled_file.h"
#include "merge_fixture.h"
#include "platform/file_system.h"

namespace varnol {

using namespace mergefx;

namespace {

struct Write {
    uint64_t position;
    size_t length;
};

struct PagerCase {
    const char* label;
    size_t oldLength;
    std::vector<Write> writes;
};

void PrintTo(const PagerCase& c, std::ostream* os) { *os << c.label; }

constexpr size_t kMiB = size_t{1} << 20;

// What the reporter was told, and after how many questions it says the
// program is interrupted (0: never).
struct Told {
    std::vector<ReportKind> kinds;
    int interruptAfter = 0;
    int asked = 0;
};

Reporter reporterFor(Told& told) {
    Reporter reporter;
    reporter.context = &told;
    reporter.report = [](void* context, const Report& event) {
        static_cast<Told*>(context)->kinds.push_back(event.kind);
    };
    reporter.interrupted = [](void* context) {
        Told& t = *static_cast<Told*>(context);
        return t.interruptAfter > 0 && ++t.asked >= t.interruptAfter;
    };
    return reporter;
}

Bytes bytesOfWrite(size_t index, size_t length) { return noise(length, static_cast<uint32_t>(100 + index)); }

// The file after the writes, as a plain file would hold it.
Bytes afterWrites(Bytes bytes, const std::vector<Write>& writes) {
    for (size_t i = 0; i < writes.size(); ++i) putBytes(bytes, writes[i].position, bytesOfWrite(i, writes[i].length));
    return bytes;
}

// The header's index fields, the last write of an update.
const Write kLastWrite{30, 12};

class JournaledFileTest : public ::testing::TestWithParam<PagerCase> {
protected:
    void SetUp() override {
        original_ = noise(GetParam().oldLength, 7);
        writeFile(path(), original_);
    }
    std::string path() const { return dir_.file("data.grf"); }
    bool journalLeft() const { return platform::nameExists(journalPathOf(platform::realFilePath(path()))); }
    // Makes the case's writes; false as soon as one is refused.
    bool writeAll(JournaledFile& file) const {
        const std::vector<Write>& writes = GetParam().writes;
        for (size_t i = 0; i < writes.size(); ++i) {
            const Bytes bytes = bytesOfWrite(i, writes[i].length);
            if (!file.write(writes[i].position, bytes.data(), bytes.size())) return false;
            EXPECT_TRUE(journalLeft()) << "the journal is made before the first write";
        }
        return true;
    }

    ScratchDir dir_;
    Bytes original_;
};

TEST_P(JournaledFileTest, CommitLeavesTheWrittenBytes) {
    Told told;
    JournaledFile file(reporterFor(told));
    ASSERT_TRUE(file.begin(path()));
    ASSERT_TRUE(writeAll(file));
    std::vector<Write> all = GetParam().writes;
    all.push_back(kLastWrite);
    const Bytes expected = afterWrites(original_, all);
    const Bytes last = bytesOfWrite(all.size() - 1, kLastWrite.length);
    ASSERT_TRUE(file.commit(kLastWrite.position, last.data(), last.size()));
    EXPECT_EQ(file.end(), expected.size());
    EXPECT_EQ(readFile(path()), expected);
    EXPECT_FALSE(journalLeft());
    EXPECT_TRUE(told.kinds.empty());
}

TEST_P(JournaledFileTest, RollBackLeavesTheOldBytes) {
    Told told;
    {
        JournaledFile file(reporterFor(told));
        ASSERT_TRUE(file.begin(path()));
        ASSERT_TRUE(writeAll(file));
        file.rollBack();
        EXPECT_FALSE(file.interrupted());
    }
    EXPECT_EQ(readFile(path()), original_);
    EXPECT_FALSE(journalLeft());
    const std::vector<ReportKind> rolledBack{ReportKind::updateRolledBack};
    EXPECT_EQ(told.kinds, GetParam().writes.empty() ? std::vector<ReportKind>{} : rolledBack);
}

TEST_P(JournaledFileTest, AnInterruptStopsTheLastWriteAndPutsTheArchiveBack) {
    Told told;
    // The last of the case's writes, or the commit's own, asks last.
    told.interruptAfter = static_cast<int>(GetParam().writes.size()) + 1;
    JournaledFile file(reporterFor(told));
    ASSERT_TRUE(file.begin(path()));
    ASSERT_TRUE(writeAll(file));
    const Bytes last = bytesOfWrite(0, kLastWrite.length);
    EXPECT_FALSE(file.commit(kLastWrite.position, last.data(), last.size()));
    EXPECT_TRUE(file.interrupted());
    file.rollBack();
    EXPECT_TRUE(file.interrupted());
    EXPECT_EQ(readFile(path()), original_);
    EXPECT_FALSE(journalLeft());
    EXPECT_TRUE(told.kinds.empty()) << "an interrupted update that is put back is the caller's to tell";
}

const PagerCase kCases[] = {
    {"nothing_before_the_commit", 4000, {}},
    {"one_write_inside", 4000, {{100, 50}}},
    {"batched_writes_over_each_other", 4000, {{600, 700}, {1000, 100}, {0, 10}, {3990, 10}, {650, 5}}},
    // The second write lies beyond the old end but over the batched first one.
    {"across_the_old_end", 3000, {{2900, 300}, {3100, 50}, {2950, 10}}},
    {"beyond_the_end_then_inside", 3000, {{5000, 100}, {10, 20}, {4990, 20}}},
    {"larger_than_the_batch", 2 * kMiB, {{1000, kMiB + kMiB / 4}, {500, 1000}, {kMiB, 3000}}},
    {"the_batch_fills_up",
     2 * kMiB,
     {{0, kMiB / 2}, {kMiB / 2, kMiB / 2}, {kMiB - 10, kMiB / 2}, {100, 200}, {2 * kMiB - 100, 4000}}},
    {"an_old_length_off_the_blocks", 1000, {{511, 2}, {999, 1}, {990, 20}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, JournaledFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PagerCase>& info) { return info.param.label; });

TEST(JournaledFile, AMissingFileIsReportedAndNothingIsMade) {
    ScratchDir dir;
    Told told;
    JournaledFile file(reporterFor(told));
    EXPECT_FALSE(file.begin(dir.file("missing.grf")));
    EXPECT_EQ(told.kinds, std::vector<ReportKind>{ReportKind::updateOpenFailed});
    EXPECT_FALSE(platform::nameExists(dir.file("missing.grf")));
    EXPECT_FALSE(platform::nameExists(dir.file("missing.grf-journal")));
}

}  // namespace

}  // namespace varnol
