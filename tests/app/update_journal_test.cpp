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

#include <algorithm>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "merge_cli_fixture.h"
#include "platform/file.h"

namespace varnol {

using namespace mergefx;

namespace {

std::string recoveredLine(const std::string& path) {
    return path + " is put back as it was before an interrupted update.\n";
}

std::string refusedLine(const std::string& path, const std::string& reason) {
    return path + " was left by an interrupted update and can not be put back from " + path + "-journal: " + reason +
           ".\n";
}

std::string mismatchLine(const std::string& path, const std::string& journal = "") {
    return "can not put back " + (journal.empty() ? path + "-journal" : journal) +
           ": it belongs to another file or another state of " + path + ". Nothing is changed.\n";
}

void putLe64(Bytes& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putLe32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t crcOf(const uint8_t* bytes, size_t length, uint32_t crc = 0) {
    // zlib's crc32 answers 0 for no bytes at all.
    if (length == 0) return crc;
    return static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(length)));
}

constexpr size_t kBlock = 512;

Bytes sampleArchive() {
    const Placed a = file("data\\a.txt", 46, noise(300, 1), 0x200);
    const Placed b = file("data\\b.txt", endOf(a), noise(900, 2), 0x200);
    return layout(0x200, {a, b});
}

Bytes slice(const Bytes& bytes, size_t from, size_t length) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes flipped(Bytes bytes, size_t at) {
    bytes[at] ^= 0x01;
    return bytes;
}

// The journal an update of the file at path writes, built by hand: its
// header (the file's identity, its old length and the checksums of its first
// and last block) and its records.
struct HandJournal {
    Bytes original;
    uint64_t volume = 0;
    uint64_t index = 0;

    HandJournal(const std::string& path, const Bytes& before) : original(before) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        volume = static_cast<uint64_t>(info.st_dev);
        index = static_cast<uint64_t>(info.st_ino);
    }

    uint32_t blockCrc(size_t start) const {
        return crcOf(original.data() + start, std::min(kBlock, original.size() - start));
    }

    Bytes header(const char* magic = "VJOURNL2") const {
        Bytes out = textBytes(magic);
        putLe64(out, original.size());
        putLe64(out, volume);
        putLe64(out, index);
        putLe32(out, blockCrc(0));
        putLe32(out, blockCrc((original.size() - 1) / kBlock * kBlock));
        putLe32(out, crcOf(out.data(), out.size()));
        return out;
    }

    static Bytes record(uint64_t position, uint32_t length, uint32_t kind, const Bytes& bytes) {
        Bytes out;
        putLe64(out, position);
        putLe32(out, length);
        putLe32(out, kind);
        putLe32(out, crcOf(bytes.data(), bytes.size(), crcOf(out.data(), out.size())));
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

    // The old bytes of the block at start.
    Bytes oldBlock(size_t start) const { return record(start, kBlock, 1, slice(original, start, kBlock)); }

    // The block at start as a write left it.
    static Bytes newBlock(size_t start, const Bytes& archive) {
        Bytes sum;
        putLe32(sum, crcOf(archive.data() + start, kBlock));
        return record(start, kBlock, 2, sum);
    }

    static Bytes newLength(uint64_t length) { return record(length, 0, 3, Bytes()); }
};

// The archive as an update left it: bytes of its first two blocks
// overwritten and bytes added at the end.
constexpr size_t kFirst = 60;
constexpr size_t kSecond = kBlock + 88;
constexpr size_t kRange = 16;

Bytes changedArchive(const Bytes& original, bool first, bool second) {
    Bytes changed = original;
    if (first) std::fill(changed.begin() + kFirst, changed.begin() + kFirst + kRange, 0xEE);
    if (second) std::fill(changed.begin() + kSecond, changed.begin() + kSecond + kRange, 0xDD);
    changed.insert(changed.end(), 100, 0x77);
    return changed;
}

enum class Outcome {
    putBack,  // the old bytes go back, the archive is cut to its old length
    removed,  // a torn header: the journal goes, the archive stays as it is
    refused,  // not a state this journal's update can leave: nothing is touched
};

struct JournalCase {
    const char* label;
    bool firstChanged;   // the archive's first block holds the update's bytes
    bool secondChanged;  // and its second block
    // The journal, given the builder and the changed archive (the update's
    // final state of both blocks).
    Bytes (*journal)(const HandJournal& j, const Bytes& updated);
    Outcome outcome;
};

void PrintTo(const JournalCase& c, std::ostream* os) { *os << c.label; }

// Both blocks saved and written, then the new length: a whole journal.
Bytes wholeJournal(const HandJournal& j, const Bytes& updated) {
    return joined({j.header(), j.oldBlock(0), HandJournal::newBlock(0, updated), j.oldBlock(kBlock),
                   HandJournal::newBlock(kBlock, updated), HandJournal::newLength(updated.size())});
}

void writeSamplePatch(const mergecli::OpenScratchDir& dir) {
    writePatch(dir.file("update.gpf"), 0x200, {{"data\\a.txt", noise(200, 3)}, {"data\\z.bin", noise(3000, 4)}});
}

// Merges update.gpf into the archive named name in dir (realFile is the
// file itself) and stops the merge abruptly at the first write where the
// archive is changed and its journal lies beside it, as a kill would.
bool killedMerge(const mergecli::OpenScratchDir& dir, const std::string& name, const std::string& realFile,
                 const Bytes& original) {
    writeSamplePatch(dir);
    for (int n = 1; n < 100; ++n) {
        cli::removeTree(realFile + "-journal");
        writeFile(realFile, original);
        const cli::RunResult run =
            cli::runCommand(cli::commandLine(cli::programUnderTest().varnolWithFaults, {"-a", "update.gpf", name}),
                            dir.path(), {"VARNOL_STOP_AT=" + std::to_string(n)});
        if (!cli::stoppedAsAsked(run)) return false;
        if (cli::exists(realFile + "-journal") && readFile(realFile) != original) return true;
    }
    return false;
}

}  // namespace

class JournalState : public ::testing::TestWithParam<JournalCase> {};

TEST_P(JournalState, IsAppliedOnlyToAStateItsUpdateCanLeave) {
    const JournalCase& c = GetParam();
    if (cli::windowsPrograms()) GTEST_SKIP() << "the journal is built with this system's file identity";
    mergecli::OpenScratchDir dir;
    const Bytes original = sampleArchive();
    ASSERT_GT(original.size(), 2 * kBlock);  // its last block is neither of the two
    const Bytes updated = changedArchive(original, true, true);
    const Bytes changed = changedArchive(original, c.firstChanged, c.secondChanged);
    writeFile(dir.file("data.grf"), changed);
    const HandJournal builder(dir.file("data.grf"), original);
    const Bytes journal = c.journal(builder, updated);
    writeFile(dir.file("data.grf-journal"), journal);

    const mergecli::Run run = mergecli::runVarnol(dir.path(), {"-t", "data.grf"});
    const std::string shown = cli::shownPath(dir.file("data.grf"));
    switch (c.outcome) {
    case Outcome::putBack:
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, recoveredLine(shown) + "1\tdata\\a.txt\n2\tdata\\b.txt\n");
        EXPECT_EQ(readFile(dir.file("data.grf")), original);
        EXPECT_FALSE(cli::exists(dir.file("data.grf-journal")));
        break;
    case Outcome::removed:
        EXPECT_EQ(readFile(dir.file("data.grf")), changed);
        EXPECT_FALSE(cli::exists(dir.file("data.grf-journal")));
        break;
    case Outcome::refused:
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, mismatchLine(shown)) << "nothing is listed";
        EXPECT_EQ(readFile(dir.file("data.grf")), changed);
        EXPECT_EQ(readFile(dir.file("data.grf-journal")), journal);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Journal, JournalState,
    ::testing::Values(
        JournalCase{"whole", true, true, wholeJournal, Outcome::putBack},
        // A crash keeps any part of the unflushed writes.
        JournalCase{"onlyTheFirstWriteReachedTheDisk", true, false, wholeJournal, Outcome::putBack},
        JournalCase{"noWriteReachedTheDisk", false, false, wholeJournal, Outcome::putBack},
        JournalCase{"withoutTheNewLength", true, true,
                    [](const HandJournal& j, const Bytes& u) {
                        return joined({j.header(), j.oldBlock(0), HandJournal::newBlock(0, u), j.oldBlock(kBlock),
                                       HandJournal::newBlock(kBlock, u)});
                    },
                    Outcome::putBack},
        // Whole records up to the first torn one count: its writes never started.
        JournalCase{"lastRecordCutShort", true, false,
                    [](const HandJournal& j, const Bytes& u) {
                        const Bytes last = HandJournal::newBlock(kBlock, u);
                        return joined({j.header(), j.oldBlock(0), HandJournal::newBlock(0, u), j.oldBlock(kBlock),
                                       slice(last, 0, last.size() - 2)});
                    },
                    Outcome::putBack},
        JournalCase{"secondBlockSavedButNotWritten", true, false,
                    [](const HandJournal& j, const Bytes& u) {
                        return joined({j.header(), j.oldBlock(0), HandJournal::newBlock(0, u), j.oldBlock(kBlock)});
                    },
                    Outcome::putBack},
        // The first block changed, although the record of its old bytes
        // is cut short: the write could not have started.
        JournalCase{"changedBlockWhoseRecordIsCutShort", true, false,
                    [](const HandJournal& j, const Bytes&) {
                        const Bytes old = j.oldBlock(0);
                        return joined({j.header(), slice(old, 0, old.size() - 5)});
                    },
                    Outcome::refused},
        JournalCase{"changedBlockWhoseChecksumRecordIsDamaged", true, true,
                    [](const HandJournal& j, const Bytes& u) {
                        return joined({j.header(), j.oldBlock(0), HandJournal::newBlock(0, u), j.oldBlock(kBlock),
                                       flipped(HandJournal::newBlock(kBlock, u), 21)});
                    },
                    Outcome::refused},
        JournalCase{"blockNeitherOldNorWritten", true, true,
                    [](const HandJournal& j, const Bytes&) {
                        return joined({j.header(), j.oldBlock(0), HandJournal::newBlock(0, j.original),
                                       j.oldBlock(kBlock), HandJournal::newBlock(kBlock, j.original)});
                    },
                    Outcome::refused},
        // The first block changed although the journal never saved it.
        JournalCase{"unsavedFirstBlockChanged", true, true,
                    [](const HandJournal& j, const Bytes& u) {
                        return joined({j.header(), j.oldBlock(kBlock), HandJournal::newBlock(kBlock, u)});
                    },
                    Outcome::refused},
        JournalCase{"longerThanTheUpdateMadeIt", true, true,
                    [](const HandJournal& j, const Bytes& u) {
                        return joined({j.header(), j.oldBlock(0), HandJournal::newBlock(0, u), j.oldBlock(kBlock),
                                       HandJournal::newBlock(kBlock, u), HandJournal::newLength(u.size() - 1)});
                    },
                    Outcome::refused},
        JournalCase{"anotherFilesIdentity", true, true,
                    [](const HandJournal& j, const Bytes& u) {
                        HandJournal other = j;
                        other.index += 1;
                        return wholeJournal(other, u);
                    },
                    Outcome::refused},
        JournalCase{"longerOldLength", true, true,
                    [](const HandJournal& j, const Bytes& u) {
                        HandJournal longer = j;
                        longer.original.resize(u.size() + kBlock, 0);
                        return joined({longer.header(), j.oldBlock(0), HandJournal::newBlock(0, u),
                                       j.oldBlock(kBlock), HandJournal::newBlock(kBlock, u)});
                    },
                    Outcome::refused},
        // The format of earlier builds tells nothing of its file.
        JournalCase{"earlierFormat", true, true,
                    [](const HandJournal& j, const Bytes&) {
                        Bytes out = textBytes("VJOURNAL");
                        putLe64(out, j.original.size());
                        ::varnol::putLe32(out, crcOf(out.data(), out.size()));
                        return out;
                    },
                    Outcome::refused},
        // A damaged header: the journal was being made, nothing was changed yet.
        JournalCase{"headerChanged", false, false,
                    [](const HandJournal& j, const Bytes& u) { return flipped(wholeJournal(j, u), 9); },
                    Outcome::removed},
        JournalCase{"headerCutShort", false, false,
                    [](const HandJournal& j, const Bytes&) { return slice(j.header(), 0, 30); }, Outcome::removed},
        JournalCase{"empty", false, false, [](const HandJournal&, const Bytes&) { return Bytes(); },
                    Outcome::removed}),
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
        ASSERT_TRUE(killedMerge(dir, "data.grf", dir.file("data.grf"), original));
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

namespace {

const char* const kSampleListing = "1\tdata\\a.txt\n2\tdata\\b.txt\n";

}  // namespace

// Every program that changes an archive settles its journal before it reads
// it: a repack copies the archive as it was before the killed merge, and
// quillet puts the file back before it finds it is no animation.
TEST(UpdateJournal, UpdatersSettleAKilledMergeFirst) {
    struct Case {
        const char* label;
        bool quillet;
        std::vector<std::string> args;
        int status;
        std::string after;  // what the program prints after the recovery, with FILE for the archive's path
    };
    const std::vector<Case> cases = {
        {"repack", false, {"-R", "data.grf"}, 0, ""},
        {"quillet", true, {"-m", "data.grf", "2", "2"}, 255,
         "FILE is not an ACT file that can be rewritten.\nFile is not changed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mergecli::OpenScratchDir dir;
        const Bytes original = sampleArchive();
        ASSERT_TRUE(killedMerge(dir, "data.grf", dir.file("data.grf"), original));
        const std::string shown = cli::shownPath(dir.file("data.grf"));
        const std::string& program = c.quillet ? cli::programUnderTest().quillet : cli::programUnderTest().varnol;
        const cli::RunResult run = cli::runUnderTest(program, dir.path(), c.args, {});
        EXPECT_EQ(run.status, c.status) << run.out;
        ASSERT_EQ(run.out.substr(0, recoveredLine(shown).size()), recoveredLine(shown)) << run.out;
        if (c.quillet) {
            std::string after = c.after;
            after.replace(after.find("FILE"), 4, shown);
            EXPECT_EQ(run.out.substr(recoveredLine(shown).size()), after);
            EXPECT_EQ(readFile(dir.file("data.grf")), original);
        }
        EXPECT_FALSE(cli::exists(dir.file("data.grf-journal")));
        const mergecli::Run listed = mergecli::runVarnol(dir.path(), {"-t", "data.grf"});
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.out, kSampleListing) << "the archive holds what it held before the merge";
    }
}

// An archive reached through a symbolic link in another folder: the journal
// lies beside the file itself, and a run through either name puts it back.
TEST(UpdateJournal, JournalOfALinkedArchiveLiesBesideTheFile) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "the link is made by this system";
    for (const char* name : {"store/a.grf", "links/a.grf"}) {
        SCOPED_TRACE(name);
        mergecli::OpenScratchDir dir;
        cli::makeDirectories(dir.file("store"));
        cli::makeDirectories(dir.file("links"));
        const Bytes original = sampleArchive();
        writeFile(dir.file("store/a.grf"), original);
        ASSERT_EQ(::symlink("../store/a.grf", dir.file("links/a.grf").c_str()), 0);
        ASSERT_TRUE(killedMerge(dir, "links/a.grf", dir.file("store/a.grf"), original));
        EXPECT_FALSE(cli::exists(dir.file("links/a.grf-journal")));

        const mergecli::Run run = mergecli::runVarnol(dir.path(), {"-t", name});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, recoveredLine(cli::shownPath(dir.file(name))) + kSampleListing);
        EXPECT_EQ(readFile(dir.file("store/a.grf")), original);
        EXPECT_FALSE(cli::exists(dir.file("store/a.grf-journal")));
        struct stat link {};
        EXPECT_TRUE(::lstat(dir.file("links/a.grf").c_str(), &link) == 0 && S_ISLNK(link.st_mode)) << "still a link";
    }
}

// A journal beside an archive it was not written for - one of another
// archive copied there, or one left from before the archive was replaced by
// another file - is refused: status 1, archive and journal untouched.
TEST(UpdateJournal, JournalOfAnotherFileIsRefused) {
    struct Case {
        const char* label;
        bool copiedFromAnotherArchive;  // else: the archive was replaced since
    };
    for (const Case& c : {Case{"journal of another archive", true}, Case{"archive replaced since", false}}) {
        SCOPED_TRACE(c.label);
        mergecli::OpenScratchDir dir;
        const Bytes original = sampleArchive();
        if (c.copiedFromAnotherArchive) {
            // The same bytes under another name: only the file tells them apart.
            ASSERT_TRUE(killedMerge(dir, "other.grf", dir.file("other.grf"), original));
            writeFile(dir.file("data.grf-journal"), readFile(dir.file("other.grf-journal")));
            writeFile(dir.file("data.grf"), readFile(dir.file("other.grf")));
        } else {
            ASSERT_TRUE(killedMerge(dir, "data.grf", dir.file("data.grf"), original));
            // Another program puts a sound archive of the same bytes in its place.
            const Bytes halfWritten = readFile(dir.file("data.grf"));
            writeFile(dir.file("new.grf"), halfWritten);
            ASSERT_EQ(std::rename(dir.file("new.grf").c_str(), dir.file("data.grf").c_str()), 0);
        }
        const Bytes archive = readFile(dir.file("data.grf"));
        const Bytes journal = readFile(dir.file("data.grf-journal"));
        const mergecli::Run run = mergecli::runVarnol(dir.path(), {"-t", "data.grf"});
        const std::string shown = cli::shownPath(dir.file("data.grf"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, mismatchLine(shown));
        EXPECT_EQ(readFile(dir.file("data.grf")), archive);
        EXPECT_EQ(readFile(dir.file("data.grf-journal")), journal);
    }
}

// The run that puts an archive back removes the temporary file that the
// killed update left beside it (its new index's scratch file).
TEST(UpdateJournal, RecoveringRunRemovesTheScratchFile) {
    mergecli::OpenScratchDir dir;
    const Bytes original = sampleArchive();
    ASSERT_TRUE(killedMerge(dir, "data.grf", dir.file("data.grf"), original));
    writeFile(dir.file(".data.grf.replace-Ab12cd"), noise(100, 9));
    const mergecli::Run run = mergecli::runVarnol(dir.path(), {"-t", "data.grf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, recoveredLine(cli::shownPath(dir.file("data.grf"))) + kSampleListing);
    EXPECT_FALSE(cli::exists(dir.file(".data.grf.replace-Ab12cd")));
    EXPECT_FALSE(cli::exists(dir.file("data.grf-journal")));
}

}  // namespace varnol
