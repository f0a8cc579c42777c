// varnol -V ARCHIVE...: every entry read as an extraction reads it, one line
// per damaged entry, a summary per archive, status 1 when anything is
// damaged; nothing is written.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "merge_cli_fixture.h"

namespace varnol {

using namespace mergefx;
using mergecli::runVarnol;

namespace {

std::string summaryLine(const std::string& name, int checked, int damaged, int dead, int overlapping,
                        const char* end = ".") {
    return name + ": " + std::to_string(checked) + " entries checked, " + std::to_string(damaged) + " damaged, " +
           std::to_string(dead) + " dead bytes, " + std::to_string(overlapping) + " overlapping entries" + end + "\n";
}

// One damaged entry beside a good one; what -V says about it.
struct DamageCase {
    const char* label;
    const char* archiveName;
    Bytes (*make)();
    std::string reason;  // the text after "ARCHIVE: ENTRY is damaged: "
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

const Placed& good() {
    static const Placed placed = file("data\\good.txt", 46, noise(300, 1), 0x200);
    return placed;
}

// A version-2 archive of the good entry and bad, whose record and stored
// bytes are given.
Bytes withBadEntry(const ArchiveEntry& record, const Bytes& stored) {
    Placed bad{record, stored};
    return layout(0x200, {good(), bad});
}

Bytes notZlib() {
    const Bytes stored = textBytes("this is not a zlib stream at all");
    return withBadEntry(record("data\\bad.txt", endOf(good()), 32, 32, 100, 1), stored);
}

// The stream gives fewer bytes than the record's real length.
Bytes realLengthTooLong() {
    const Encoded e = encode("data\\bad.txt", noise(100, 2), 0x200);
    return withBadEntry(record("data\\bad.txt", endOf(good()), e.compressedLength, e.alignedLength, 110, 1), e.stored);
}

// More bytes than any stream of that length can give.
Bytes lengthsImpossible() {
    const Encoded e = encode("data\\bad.txt", noise(100, 2), 0x200);
    return withBadEntry(record("data\\bad.txt", endOf(good()), e.compressedLength, e.alignedLength, 100000000, 1),
                        e.stored);
}

// The record points past the end of the file.
Bytes beyondTheEnd() {
    const Encoded e = encode("data\\bad.txt", noise(100, 2), 0x200);
    return layout(0x200, {good(), Placed{record("data\\bad.txt", 1u << 30, e, 1), {}}});
}

// A version-1 entry (enciphered) with one stored byte changed.
Bytes version1Flipped() {
    const Placed a = file("data\\good.txt", 46, noise(300, 1), 0x100);
    Placed bad = file("data\\bad.txt", endOf(a), noise(400, 2), 0x100);
    bad.stored[200] ^= 0x40;
    return layout(0x103, {a, bad});
}

// A PAK entry whose LZSS stream ends before its real length.
Bytes shortLzss() {
    return buildTrailerArchive({{"good.txt", lzssLiterals(textBytes("hello")), 5, 1},
                                {"bad.txt", lzssLiterals(textBytes("abcdefgh")), 20, 1}},
                               false);
}

}  // namespace

class VerifyDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(VerifyDamage, OneLinePerDamagedEntryAndStatus1) {
    const DamageCase& c = GetParam();
    mergecli::OpenScratchDir dir;
    const std::string path = dir.file(c.archiveName);
    const Bytes bytes = c.make();
    writeFile(path, bytes);
    const std::string bad = std::string(c.archiveName) == "old.pak" ? "bad.txt" : "data\\bad.txt";
    const int dead = std::string(c.archiveName) == "old.pak" ? 4 : 0;  // the PAK starts with 4 unused bytes

    const mergecli::Run run = runVarnol(dir.path(), {"-V", c.archiveName});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, cli::shownPath(path) + ": " + bad + " is damaged: " + c.reason + ".\n" +
                           summaryLine(cli::shownPath(path), 2, 1, dead, 0));
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(cli::listNames(dir.path()), std::vector<std::string>{c.archiveName});
}

INSTANTIATE_TEST_SUITE_P(
    Verify, VerifyDamage,
    ::testing::Values(
        DamageCase{"notZlib", "data.grf", notZlib, "it does not inflate (Zret = -3)"},
        DamageCase{"realLengthTooLong", "data.grf", realLengthTooLong, "it does not inflate (Zret = -3)"},
        DamageCase{"lengthsImpossible", "data.grf", lengthsImpossible,
                   "100000000 bytes can not come from " +
                       std::to_string(encode("data\\bad.txt", noise(100, 2), 0x200).compressedLength) +
                       " stored bytes"},
        DamageCase{"beyondTheEnd", "data.grf", beyondTheEnd, "its stored bytes lie beyond the end of the archive"},
        DamageCase{"version1Flipped", "data.grf", version1Flipped, "it does not inflate (Zret = -3)"},
        DamageCase{"shortLzss", "old.pak", shortLzss, "its LZSS data gives 8 of 20 bytes"}),
    [](const auto& info) { return std::string(info.param.label); });

// Unused bytes and entries that share stored bytes are counted, not damage.
TEST(Verify, CountsDeadBytesAndOverlappingEntries) {
    mergecli::OpenScratchDir dir;
    const Placed a = file("data\\a.txt", 46, noise(300, 1), 0x200);
    Placed twin = a;
    std::strcpy(twin.entry.name, "data\\twin.txt");
    const Placed b = file("data\\b.txt", endOf(a) + 64, noise(100, 2), 0x200);  // 64 unused bytes before it
    Bytes bytes = layout(0x200, {a, twin, directory("data\\", 2), b});
    bytes.resize(bytes.size() + 10, 0);  // and 10 behind the index
    writeFile(dir.file("data.grf"), bytes);
    const mergecli::Run run = runVarnol(dir.path(), {"-V", "data.grf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, summaryLine(cli::shownPath(dir.file("data.grf")), 3, 0, 74, 2));
}

// Every archive named gets its summary, then one for all of them; an archive
// that cannot be opened is reported and makes the status 1 too.
TEST(Verify, SeveralArchives) {
    mergecli::OpenScratchDir dir;
    writePatch(dir.file("one.gpf"), 0x103, {{"data\\x.act", noise(2000, 3)}, {"data\\y.txt", textBytes("y")}});
    writeFile(dir.file("two.grf"), notZlib());
    const std::string one = cli::shownPath(dir.file("one.gpf"));
    const std::string two = cli::shownPath(dir.file("two.grf"));

    mergecli::Run run = runVarnol(dir.path(), {"-V", "one.gpf", "two.grf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, two + ": data\\bad.txt is damaged: it does not inflate (Zret = -3).\n" +
                           summaryLine(one, 2, 0, 0, 0) + summaryLine(two, 2, 1, 0, 0) +
                           summaryLine("all archives", 4, 1, 0, 0));

    run = runVarnol(dir.path(), {"-V", "one.gpf", "missing.grf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "file " + cli::shownPath(dir.file("missing.grf")) + " not found.\n" + summaryLine(one, 2, 0, 0, 0));

    run = runVarnol(dir.path(), {"-V", "one.gpf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, summaryLine(one, 2, 0, 0, 0));
}

// An index that stops at a broken record: the entries before it are checked
// (the data of the lost one count as unused), and the summary says the index
// is damaged (status 1).
TEST(Verify, DamagedIndexIsTold) {
    mergecli::OpenScratchDir dir;
    const Placed a = file("data\\a.txt", 46, noise(300, 1), 0x100);
    const Placed b = file("data\\b.txt", endOf(a), noise(30, 2), 0x100);
    Bytes bytes = layout(0x103, {a, b});
    bytes.resize(bytes.size() - 3);  // the last record loses its tail
    writeFile(dir.file("data.grf"), bytes);
    const std::string path = cli::shownPath(dir.file("data.grf"));
    const mergecli::Run run = runVarnol(dir.path(), {"-V", "data.grf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "index of " + path + " is damaged at record 2. The rest of the index is ignored.\n" +
                           summaryLine(path, 1, 0, static_cast<int>(b.entry.alignedLength), 0,
                                       "; the index is damaged."));
}

}  // namespace varnol
