// Updates of an archive whose index is not in name order, as other tools
// write them: a merge and both kinds of subtraction must leave exactly the
// bytes of the files in tests/archive/fixtures, which hold the base, the
// patch, the archive subtracted and what each update made of the base.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "archive/byte_source.h"
#include "archive/grf_format.h"
#include "archive/grf_reader.h"
#include "archive_fixture.h"

namespace varnol {

namespace {

const std::string kFixtures = VARNOL_SOURCE_DIR "/tests/archive/fixtures/";

Bytes fixture(const std::string& name) { return readFileBytes(kFixtures + name); }

// The base's index holds its records out of name order (else this test
// would not cover what it is about).
TEST(UnsortedUpdate, BaseIndexIsOutOfNameOrder) {
    EntryTable table;
    const std::vector<TableEntry>& asStored = table.entries;
    const Bytes base = fixture("unsorted_base.grf");
    ASSERT_GE(base.size(), 46u);
    uint8_t header[46];
    std::copy(base.begin(), base.begin() + 46, header);
    const ByteSource source = memorySource(base.data(), base.size());
    ASSERT_EQ(loadGrfIndexAsStored(source, parseGrfHeader(header), table).status, IndexStatus::ok);
    ASSERT_EQ(asStored.size(), 40u);
    bool ordered = true;
    for (size_t i = 1; i < asStored.size(); ++i) ordered = ordered && std::string(asStored[i - 1].name) < asStored[i].name;
    EXPECT_FALSE(ordered);
}

struct UpdateCase {
    const char* what;
    int mode;  // 0: merge the patch; 1: subtract by name; 2: subtract identical contents
    const char* expected;
};

class UnsortedUpdateBytes : public testing::TestWithParam<UpdateCase> {};

TEST_P(UnsortedUpdateBytes, LeaveTheFixtureBytes) {
    const UpdateCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("base.grf");
    writeFileBytes(path, fixture("unsorted_base.grf"));
    ArchiveSet set;
    ASSERT_EQ(set.openArchiveForUpdate(path.c_str()), OpenResult::opened);
    if (c.mode == 0) {
        ASSERT_EQ(set.mergePatch((kFixtures + "unsorted_patch.gpf").c_str()), UpdateResult::ok);
    } else {
        ArchiveSet other;
        ASSERT_EQ(other.openArchive((kFixtures + "unsorted_subtract.gpf").c_str()), OpenResult::opened);
        ASSERT_EQ(set.removeEntries(other, c.mode), UpdateResult::ok);
    }
    EXPECT_EQ(readFileBytes(path), fixture(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsortedUpdateBytes,
    testing::Values(UpdateCase{"merge", 0, "unsorted_merged.grf"},
                    UpdateCase{"subtract by name", 1, "unsorted_subtracted_by_name.grf"},
                    UpdateCase{"subtract identical contents", 2, "unsorted_subtracted_by_contents.grf"}),
    [](const testing::TestParamInfo<UpdateCase>& info) {
        return std::string(info.param.mode == 0 ? "Merge" : info.param.mode == 1 ? "SubtractByName"
                                                                                  : "SubtractByContents");
    });

}  // namespace

}  // namespace varnol
