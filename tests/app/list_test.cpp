// The list command: one "%d\t%s\n" line per entry of the merged table, in
// name order, numbered by the position in the whole table.
#include "cli_fixture.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::directoryEntry;
using cli::fileEntry;
using cli::RunResult;

struct ListCase {
    std::vector<std::string> options;
    bool laterArchiveFirst;  // name the two archives in the other order
    std::string expectedOut;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << cli::joinArguments(c.options) << (c.laterArchiveFirst ? " second first" : " first second"); }

class ListCommand : public CliTest, public ::testing::WithParamInterface<ListCase> {};

// The table of both archives, sorted as unsigned bytes:
//   1 Z.txt   2 a.txt   3 data\b.txt   4 data\b.txt   5 data\dir   6 \xB0\xA1.txt
TEST_P(ListCommand, PrintsNumberedNamesInTableOrder) {
    const std::string first = archive("first.grf", {fileEntry("data\\b.txt", "b1"), directoryEntry("data\\dir"),
                                                    fileEntry("\xB0\xA1.txt", "k"), fileEntry("Z.txt", "z")});
    const std::string second = archive("second.grf", {fileEntry("data\\b.txt", "b2"), fileEntry("a.txt", "a")});
    std::vector<std::string> args = GetParam().options;
    args.push_back(GetParam().laterArchiveFirst ? second : first);
    args.push_back(GetParam().laterArchiveFirst ? first : second);
    const RunResult result = run(args);
    EXPECT_EQ(result.out, GetParam().expectedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(cli::snapshot(work_).empty()) << "the list command writes nothing";
}

const std::string kWholeTable =
    "1\tZ.txt\n2\ta.txt\n3\tdata\\b.txt\n4\tdata\\b.txt\n5\tdata\\dir\n6\t\xB0\xA1.txt\n";

INSTANTIATE_TEST_SUITE_P(
    List, ListCommand,
    ::testing::Values(ListCase{{"-t"}, false, kWholeTable},
                      ListCase{{"-t"}, true, kWholeTable},
                      ListCase{{"-t", "-m", "data"}, false, "3\tdata\\b.txt\n4\tdata\\b.txt\n5\tdata\\dir\n"},
                      ListCase{{"-t", "-m", ".txt"}, false,
                               "1\tZ.txt\n2\ta.txt\n3\tdata\\b.txt\n4\tdata\\b.txt\n6\t\xB0\xA1.txt\n"},
                      ListCase{{"-t", "-m", "\xA1"}, false, "6\t\xB0\xA1.txt\n"},
                      ListCase{{"-t", "-m", "Z"}, false, "1\tZ.txt\n"},
                      ListCase{{"-t", "-m", "z"}, false, ""},
                      ListCase{{"-t", "-m", "\\d"}, false, "5\tdata\\dir\n"},
                      ListCase{{"-t", "-m", "nothing like it"}, false, ""}));

TEST_F(CliTest, ListOfAnArchiveWithoutEntriesPrintsNothing) {
    const std::string empty = archive("empty.grf", {});
    const RunResult result = run({"-t", empty});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
}

// A version-1 index record whose coded name is empty (its length field says
// 6): the 73-byte archive of a header and that one record is damaged at its
// first record, reported, and the run fails; nothing reads outside the record.
TEST_F(CliTest, Version1RecordWithAnEmptyNameIsDamaged) {
    std::string bytes = cli::archiveHeader(0, 8 * 1984, 8 * 1984 + 8, 0x103);
    cli::putLe32(bytes, 6);       // the name block is empty
    bytes += std::string("\x29\x00", 2);
    bytes += std::string(21, '\0');  // zero word, lengths, flags, offset
    ASSERT_EQ(bytes.size(), 73u);
    const std::string path = archives_ + "/empty-name.grf";
    cli::writeFile(path, bytes);
    const RunResult result = run({"-t", path});
    EXPECT_EQ(result.out,
              "index of " + cli::shownPath(path) + " is damaged at record 1. The rest of the index is ignored.\n");
    EXPECT_EQ(result.status, 1);
}

}  // namespace

}  // namespace varnol
