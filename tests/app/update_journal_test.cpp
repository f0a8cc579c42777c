// The journal beside an archive that an update changes in place: a journal
// left by an interrupted update is rolled back by the next run, as far as
// its records are whole; one that cannot be rolled back is refused; readers
// wait for an update instead of reading a half-written index.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"
#include "merge_cli_fixture.h"

using namespace mergefx;

namespace {

std::string recoveredLine(const std::string& path) {
    return path + " is put back as it was before an interrupted update.\n";
}

std::string refusedLine(const std::string& path, const std::string& reason) {
    return path + " was left by an interrupted update and can not be put back from " + path + "-journal: " + reason +
           ".\n";
}

void putLe64(Bytes& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putLe32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t crcOf(const uint8_t* bytes, size_t length, uint32_t crc = 0) {
    return static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(length)));
}

Bytes journalHeader(uint64_t oldLength) {
    Bytes out = textBytes("VJOURNAL");
    putLe64(out, oldLength);
    putLe32(out, crcOf(out.data(), out.size()));
    return out;
}

Bytes journalRecord(uint64_t position, const Bytes& old) {
    Bytes out;
    putLe64(out, position);
    putLe32(out, static_cast<uint32_t>(old.size()));
    putLe32(out, crcOf(old.data(), old.size(), crcOf(out.data(), out.size())));
    out.insert(out.end(), old.begin(), old.end());
    return out;
}

Bytes sampleArchive() {
    const Placed a = file("data\\a.txt", 46, noise(300, 1), 0x200);
    const Placed b = file("data\\b.txt", endOf(a), noise(500, 2), 0x200);
    return layout(0x200, {a, b});
}

Bytes slice(const Bytes& bytes, size_t from, size_t length) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
}

// The archive as an update left it when it was stopped: two ranges of the
// entries' data overwritten and bytes added at the end.
constexpr size_t kFirst = 60;
constexpr size_t kSecond = 400;
constexpr size_t kRange = 16;

Bytes changedArchive(const Bytes& original) {
    Bytes changed = original;
    std::fill(changed.begin() + kFirst, changed.begin() + kFirst + kRange, 0xEE);
    std::fill(changed.begin() + kSecond, changed.begin() + kSecond + kRange, 0xDD);
    changed.insert(changed.end(), 100, 0x77);
    return changed;
}

struct TornCase {
    const char* label;
    // The journal, from the header and the two records of the old bytes.
    Bytes (*journal)(const Bytes& header, const Bytes& first, const Bytes& second);
    bool firstApplied;
    bool secondApplied;
    bool truncated;  // the archive is cut back to its old length
};

void PrintTo(const TornCase& c, std::ostream* os) { *os << c.label; }

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes flipped(Bytes bytes, size_t at) {
    bytes[at] ^= 0x01;
    return bytes;
}

}  // namespace

class TornJournal : public ::testing::TestWithParam<TornCase> {};

TEST_P(TornJournal, OnlyWholeRecordsBeforeTheFirstBadOneAreApplied) {
    const TornCase& c = GetParam();
    mergecli::OpenScratchDir dir;
    const Bytes original = sampleArchive();
    const Bytes changed = changedArchive(original);
    writeFile(dir.file("data.grf"), changed);
    writeFile(dir.file("data.grf-journal"),
              c.journal(journalHeader(original.size()), journalRecord(kFirst, slice(original, kFirst, kRange)),
                        journalRecord(kSecond, slice(original, kSecond, kRange))));

    Bytes expected = changed;
    if (c.firstApplied) std::copy_n(original.begin() + kFirst, kRange, expected.begin() + kFirst);
    if (c.secondApplied) std::copy_n(original.begin() + kSecond, kRange, expected.begin() + kSecond);
    if (c.truncated) expected.resize(original.size());

    const mergecli::Run run = mergecli::runVarnol(dir.path(), {"-t", "data.grf"});
    const std::string shown = cli::shownPath(dir.file("data.grf"));
    EXPECT_EQ(run.out.substr(0, recoveredLine(shown).size()), recoveredLine(shown)) << run.out;
    EXPECT_EQ(readFile(dir.file("data.grf")), expected);
    EXPECT_FALSE(cli::exists(dir.file("data.grf-journal")));
    if (c.firstApplied && c.secondApplied) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, recoveredLine(shown) + "1\tdata\\a.txt\n2\tdata\\b.txt\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Journal, TornJournal,
    ::testing::Values(
        TornCase{"whole", [](const Bytes& h, const Bytes& a, const Bytes& b) { return joined({h, a, b}); }, true, true,
                 true},
        TornCase{"secondRecordCutShort",
                 [](const Bytes& h, const Bytes& a, const Bytes& b) { return joined({h, a, slice(b, 0, b.size() - 3)}); },
                 true, false, true},
        TornCase{"secondRecordHeadCutShort",
                 [](const Bytes& h, const Bytes& a, const Bytes& b) { return joined({h, a, slice(b, 0, 10)}); }, true,
                 false, true},
        TornCase{"secondRecordDataChanged",
                 [](const Bytes& h, const Bytes& a, const Bytes& b) { return joined({h, a, flipped(b, 20)}); }, true,
                 false, true},
        TornCase{"firstRecordLengthChanged",
                 [](const Bytes& h, const Bytes& a, const Bytes& b) { return joined({h, flipped(a, 8), b}); }, false,
                 false, true},
        TornCase{"firstRecordChecksumChanged",
                 [](const Bytes& h, const Bytes& a, const Bytes& b) { return joined({h, flipped(a, 13), b}); }, false,
                 false, true},
        // A damaged header: the journal was being made, nothing was changed yet.
        TornCase{"headerLengthChanged",
                 [](const Bytes& h, const Bytes& a, const Bytes& b) { return joined({flipped(h, 9), a, b}); }, false,
                 false, false},
        TornCase{"headerCutShort", [](const Bytes& h, const Bytes&, const Bytes&) { return slice(h, 0, 12); }, false,
                 false, false},
        TornCase{"empty", [](const Bytes&, const Bytes&, const Bytes&) { return Bytes(); }, false, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A journal that the run may not act on: the archive is not read, the
// journal stays, and the run ends with status 1. Once the archive may be
// written, the next run puts it back.
TEST(UpdateJournal, JournalThatCannotBeRolledBackIsRefused) {
    struct Case {
        const char* label;
        bool readOnlyArchive;
        bool readOnlyFolder;
    };
    for (const Case& c : {Case{"read-only archive", true, false}, Case{"read-only folder", false, true}}) {
        SCOPED_TRACE(c.label);
        if (cli::windowsPrograms() && c.readOnlyFolder) continue;  // Windows folders do not refuse new names so
        mergecli::OpenScratchDir dir;
        const Bytes original = sampleArchive();
        const Bytes changed = changedArchive(original);
        writeFile(dir.file("data.grf"), changed);
        writeFile(dir.file("data.grf-journal"),
                  joined({journalHeader(original.size()), journalRecord(kFirst, slice(original, kFirst, kRange)),
                          journalRecord(kSecond, slice(original, kSecond, kRange))}));
        ::chmod(dir.file("data.grf").c_str(), c.readOnlyArchive ? 0444 : 0666);
        if (c.readOnlyFolder) ::chmod(dir.path().c_str(), 0555);
        mergecli::RunOptions options;
        options.unprivileged = true;
        const mergecli::Run run = mergecli::runVarnol(dir.path(), {"-t", "data.grf"}, options);
        const std::string shown = cli::shownPath(dir.file("data.grf"));
        EXPECT_EQ(run.status, 1);
        const std::string refused = refusedLine(shown, "Permission denied");
        EXPECT_EQ(run.out.substr(0, refused.size()), refused) << run.out;
        EXPECT_EQ(run.out.find("data\\a.txt"), std::string::npos) << "nothing is listed";
        EXPECT_TRUE(cli::exists(dir.file("data.grf-journal")));

        ::chmod(dir.path().c_str(), 0777);
        ::chmod(dir.file("data.grf").c_str(), 0666);
        const mergecli::Run again = mergecli::runVarnol(dir.path(), {"-t", "data.grf"}, options);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, recoveredLine(shown) + "1\tdata\\a.txt\n2\tdata\\b.txt\n");
        EXPECT_EQ(readFile(dir.file("data.grf")), original);
        EXPECT_FALSE(cli::exists(dir.file("data.grf-journal")));
    }
}

// Listings taken again and again while a large merge rewrites a version-1
// archive (its first new data goes where the old index lies): each shows the
// archive before or after the merge, never an index that does not inflate.
TEST(UpdateJournal, ReadersSeeTheArchiveBeforeOrAfterAMerge) {
    mergecli::OpenScratchDir dir;
    const Placed a = file("data\\a.txt", 46, noise(300, 1), 0x100);
    const Placed b = file("data\\b.txt", endOf(a), noise(500, 2), 0x100);
    const Bytes original = layout(0x103, {a, b});
    std::vector<std::pair<std::string, Bytes>> entries;
    for (int i = 0; i < 3000; ++i) entries.push_back({"data\\new\\" + std::to_string(i) + ".txt", noise(200, i)});
    writePatch(dir.file("update.gpf"), 0x200, entries);
    const std::vector<std::string> listArgs = {"-t", "data.grf"};
    const std::string& varnol = cli::programUnderTest().varnol;

    writeFile(dir.file("data.grf"), original);
    const std::string before = cli::runUnderTest(varnol, dir.path(), listArgs, {}).out;
    ASSERT_EQ(cli::runUnderTest(varnol, dir.path(), {"-a", "update.gpf", "data.grf"}, {}).status, 0);
    const std::string after = cli::runUnderTest(varnol, dir.path(), listArgs, {}).out;
    ASSERT_NE(before, after);

    const int rounds = cli::windowsPrograms() ? 1 : 3;
    int listings = 0;
    for (int round = 0; round < rounds; ++round) {
        writeFile(dir.file("data.grf"), original);
        std::vector<std::string> command = cli::commandLine(varnol, {"-a", "update.gpf", "data.grf"});
        std::vector<char*> argv;
        for (std::string& arg : command) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t merge = ::fork();
        if (merge == 0) {
            const int out = ::open("/dev/null", O_WRONLY);
            if (out < 0 || ::dup2(out, 1) < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(120);
            ::execv(argv[0], argv.data());
            ::_exit(121);
        }
        int status = 0;
        while (::waitpid(merge, &status, WNOHANG) == 0) {
            const cli::RunResult listed = cli::runUnderTest(varnol, dir.path(), listArgs, {});
            ++listings;
            EXPECT_EQ(listed.status, 0) << listed.out.substr(0, 200);
            EXPECT_TRUE(listed.out == before || listed.out == after) << listed.out.substr(0, 200);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(cli::runUnderTest(varnol, dir.path(), listArgs, {}).out, after);
    }
    std::printf("listings taken while a merge ran: %d\n", listings);
}
