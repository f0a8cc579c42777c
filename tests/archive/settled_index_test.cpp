// An update whose caller says which names are final builds that part of the
// new index early (deflating it beside the placements). Whatever the caller
// says and does afterwards, the file must come out byte for byte as from the
// same placements with nothing said: names placed below what was called
// final make the update build its index again.
#include <gtest/gtest.h>

#include "archive/archive_update.h"
#include "merge_fixture.h"

namespace varnol {

using namespace mergefx;

namespace {

// One step: settle below a name, or place data under a name.
struct Step {
    bool settle;
    const char* name;
};

struct SettleCase {
    const char* label;
    uint32_t version;
    std::vector<Step> steps;
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.label; }

Bytes dataFor(const char* name) { return textBytes(std::string("contents of ") + name + " " + name); }

// A base of a few files (one of them twice), a directory and a gap.
Bytes baseArchive(uint32_t version) {
    const uint32_t family = familyOf(version);
    std::vector<Placed> entries;
    uint32_t offset = 46;
    for (const char* name : {"data\\b.txt", "data\\d.txt", "data\\f.txt", "data\\f.txt", "data\\k.txt"}) {
        entries.push_back(file(name, offset, noise(40 + offset % 7, offset), family));
        offset = endOf(entries.back()) + (entries.size() == 2 ? 300 : 0);  // a gap after the second
    }
    entries.push_back(directory("data\\", family == 0x100 ? 0 : 2));
    return layout(version, entries);
}

// Runs the steps on a copy of the base; settling only when asked to.
Bytes updated(const SettleCase& c, bool settle, const std::string& path) {
    writeFile(path, baseArchive(c.version));
    {
        ArchiveReader reader(consoleReporter());
        EXPECT_EQ(reader.openForUpdate(path.c_str()), OpenResult::opened);
        ArchiveUpdate update(reader, consoleReporter());
        EXPECT_TRUE(update.openForUpdate(familyOf(c.version) != 0x100));
        for (const Step& step : c.steps) {
            if (step.settle) {
                if (settle) update.settleBelow(step.name);
                continue;
            }
            const Bytes data = dataFor(step.name);
            EXPECT_TRUE(update.putEntryData(step.name, data.data(), static_cast<uint32_t>(data.size())));
        }
        EXPECT_TRUE(update.finishUpdate());
    }
    return readFile(path);
}

class SettledIndex : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettledIndex, LeavesTheBytesOfAnUnsettledUpdate) {
    const SettleCase& c = GetParam();
    ScratchDir dir;
    const Bytes plain = updated(c, false, dir.path() + "/plain.grf");
    const Bytes settled = updated(c, true, dir.path() + "/settled.grf");
    EXPECT_EQ(settled, plain);
    // And the reader's table afterwards holds the same names.
    EXPECT_EQ(namesOf(tableOf(dir.path() + "/settled.grf")), namesOf(tableOf(dir.path() + "/plain.grf")));
}

const SettleCase kCases[] = {
    {"in_name_order_v2", 0x200,
     {{true, "data\\a.txt"}, {false, "data\\a.txt"}, {true, "data\\d.txt"}, {false, "data\\d.txt"},
      {true, "data\\f.txt"}, {false, "data\\f.txt"}, {true, "data\\z.txt"}, {false, "data\\z.txt"}}},
    {"in_name_order_v1", 0x103,
     {{true, "data\\c.txt"}, {false, "data\\c.txt"}, {true, "data\\k.txt"}, {false, "data\\k.txt"}}},
    {"added_below_settled", 0x200,
     {{true, "data\\g.txt"}, {false, "data\\g.txt"}, {false, "data\\a.txt"}}},
    {"replaced_below_settled", 0x200,
     {{true, "data\\x.txt"}, {false, "data\\x.txt"}, {false, "data\\d.txt"}}},
    {"settled_past_everything_v1", 0x103,
     {{true, "\xff"}, {false, "data\\b.txt"}, {false, "data\\zz.txt"}}},
    {"settled_going_back", 0x200,
     {{true, "data\\k.txt"}, {true, "data\\c.txt"}, {false, "data\\k.txt"}}},
    {"nothing_placed", 0x200, {{true, "data\\e.txt"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SettledIndex, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.label; });

}  // namespace

}  // namespace varnol
