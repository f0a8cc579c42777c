// varnol -R [-D] ARCHIVE...: an archive rewritten without the bytes no entry
// uses, every entry's stored bytes copied unchanged, in index order, into a
// file that replaces the old one only when complete.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cli_fixture.h"
#include "merge_cli_fixture.h"

namespace varnol {

using namespace mergefx;
using mergecli::runVarnol;

namespace {

struct Layout {
    Bytes bytes;
    std::vector<Placed> entries;  // in index order
};

// An archive with everything a repack must handle: entries whose index order
// is not their order in the file, a gap of unused bytes, a directory, two
// entries that share the very same stored bytes, an empty file, and the
// index not at the end (unused bytes behind it for version 2; for version 1
// the index ends the file, so unused bytes lie before it).
Layout messyArchive(uint32_t version) {
    const uint32_t family = familyOf(version);
    const Placed b = file("data\\b.txt", 46, noise(300, 1), family);
    const Placed gone = file("data\\gone.txt", endOf(b), noise(200, 9), family);  // its bytes become dead
    const Placed a = file("data\\a.act", endOf(gone) + 40, noise(500, 2), family);
    Placed twin = a;  // the same stored bytes under another name
    std::strcpy(twin.entry.name, "data\\twin.act");
    const Placed empty = file("data\\empty.txt", endOf(a) + 8, {}, family);
    Layout layout;
    layout.entries = {a, directory("data\\", family == 0x100 ? 0 : 2), b, twin, empty};
    // Lay out all, then drop "gone" from the index only: its bytes stay behind.
    std::vector<Placed> stored = layout.entries;
    layout.bytes = mergefx::layout(version, stored, endOf(empty) + 64);
    putBytes(layout.bytes, gone.entry.offset, gone.stored);
    if (family == 0x200) layout.bytes.resize(layout.bytes.size() + 100, 0xAB);  // dead bytes behind the index
    return layout;
}

// The stored bytes of every entry of an archive file, by name, as the index
// records them (directories: empty).
std::map<std::string, Bytes> storedBytesOf(const std::string& path) {
    const Bytes bytes = readFile(path);
    std::map<std::string, Bytes> stored;
    for (const ArchiveEntry& entry : tableOf(path)) {
        if (entry.flags == 2) {
            stored[entry.name] = {};
            continue;
        }
        EXPECT_LE(uint64_t{entry.offset} + entry.alignedLength, bytes.size()) << entry.name;
        if (uint64_t{entry.offset} + entry.alignedLength > bytes.size()) continue;
        stored[entry.name] = Bytes(bytes.begin() + entry.offset, bytes.begin() + entry.offset + entry.alignedLength);
    }
    return stored;
}

// Every entry's contents as the reader gives them.
std::map<std::string, Bytes> contentsOf(const std::string& path) {
    ArchiveSet set(consoleReporter());
    EXPECT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
    std::map<std::string, Bytes> contents;
    for (int i = 0; i < set.entryCount(); ++i) {
        const TableEntry& entry = set.entryAt(i);
        if (entry.flags == 2) continue;
        EXPECT_TRUE(set.readEntry(entry)) << entry.name;
        contents[entry.name] = Bytes(set.entryData(), set.entryData() + set.entryDataLength());
    }
    return contents;
}

// The entries of a file's index in stored order, with absolute offsets.
std::vector<ArchiveEntry> indexAsStored(const std::string& path) {
    const Bytes bytes = readFile(path);
    const ByteSource source = memorySource(bytes.data(), bytes.size());
    EntryTable table;
    EXPECT_EQ(loadGrfIndexAsStored(source, parseGrfHeader(bytes.data()), table).status, IndexStatus::ok);
    std::vector<ArchiveEntry> entries;
    for (const TableEntry& entry : table.entries) entries.push_back(toArchiveEntry(entry));
    return entries;
}

std::string repackedLine(const std::string& path, uint64_t entries, uint64_t reclaimed, uint64_t size,
                         const std::string& dropped = "") {
    return cli::shownPath(path) + " is repacked: " + std::to_string(entries) + " entries" + dropped + ", " +
           std::to_string(reclaimed) + " bytes reclaimed (" + std::to_string(size) + " bytes now).\n";
}

class RepackVersions : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RepackVersions, CopiesStoredBytesInIndexOrderWithoutDeadBytes) {
    const uint32_t version = GetParam();
    mergecli::OpenScratchDir dir;
    const std::string path = dir.file("data.grf");
    const Layout original = messyArchive(version);
    writeFile(path, original.bytes);
    ::chmod(path.c_str(), 0640);
    const std::map<std::string, Bytes> storedBefore = storedBytesOf(path);
    const std::map<std::string, Bytes> contentsBefore = contentsOf(path);
    const std::string orderBefore = storedOrder(path);

    const mergecli::Run run = runVarnol(dir.path(), {"-R", "data.grf"});
    const Bytes after = readFile(path);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, repackedLine(path, 5, original.bytes.size() - after.size(), after.size()));

    // Nothing but the stored bytes moved: the same names in the same order,
    // each with the same stored bytes and contents.
    EXPECT_EQ(storedOrder(path), orderBefore);
    EXPECT_EQ(storedBytesOf(path), storedBefore);
    EXPECT_EQ(contentsOf(path), contentsBefore);
    // The header keeps its version and (version 2) count bias.
    EXPECT_EQ(readLe32(after.data() + 42), version);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 30), Bytes(original.bytes.begin(), original.bytes.begin() + 30));

    // The data lie back to back from 46 in index order, the twin sharing its
    // sibling's copy, and the index follows the last of them.
    uint32_t next = 46;
    std::map<std::pair<uint32_t, uint32_t>, int> copies;
    for (const ArchiveEntry& entry : indexAsStored(path)) {
        if (entry.flags == 2) continue;
        // (Copies: the record is packed, its fields may not be bound to references.)
        const std::pair<uint32_t, uint32_t> span{uint32_t{entry.offset}, uint32_t{entry.alignedLength}};
        if (std::string(entry.name) == "data\\twin.act") {
            EXPECT_EQ(copies.count(span), 1u);
            continue;
        }
        EXPECT_EQ(span.first, next) << entry.name;
        copies[span] = 1;
        next = span.first + span.second;
    }
    EXPECT_EQ(readLe32(after.data() + 30) + 46u, next);

    // The file was replaced, keeping its permissions; nothing else is left.
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    if (!cli::windowsPrograms()) {
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
    EXPECT_EQ(cli::listNames(dir.path()), std::vector<std::string>{"data.grf"});

    // A second repack has nothing left to reclaim.
    const mergecli::Run again = runVarnol(dir.path(), {"-R", "data.grf"});
    EXPECT_EQ(again.out, repackedLine(path, 5, 0, after.size()));
    EXPECT_EQ(readFile(path), after);
}

INSTANTIATE_TEST_SUITE_P(Repack, RepackVersions, ::testing::Values(0x103u, 0x200u),
                         [](const auto& info) { return info.param == 0x103 ? "version1" : "version2"; });

// An index of more than a megabyte is deflated in pieces on several threads:
// the archive still reads back entry for entry, and the stream is the same
// every time.
TEST(Repack, LargeIndexReadsBackWhole) {
    mergecli::OpenScratchDir dir;
    const std::string path = dir.file("large.grf");
    constexpr uint32_t kEntries = 30000;
    // Placed from the end of the file backwards, with a dead gap at the front.
    uint32_t offset = 46 + 5000;
    std::vector<Placed> forward;
    for (uint32_t i = 0; i < kEntries; ++i) {
        forward.push_back(file("data\\large\\folder" + std::to_string(i % 50) + "\\entry" + std::to_string(i) + ".txt",
                               0, noise(1 + i % 40, i), 0x200));
    }
    for (uint32_t i = kEntries; i-- > 0;) {
        forward[i].entry.offset = offset;
        offset += forward[i].entry.alignedLength;
    }
    const Bytes original = layout(0x200, forward);
    writeFile(path, original);
    const std::map<std::string, Bytes> contentsBefore = contentsOf(path);
    const std::string orderBefore = storedOrder(path);

    const mergecli::Run run = runVarnol(dir.path(), {"-R", "large.grf"});
    EXPECT_EQ(run.status, 0) << run.out;
    const Bytes after = readFile(path);
    EXPECT_LT(after.size(), original.size());
    EXPECT_EQ(run.out, repackedLine(path, kEntries, original.size() - after.size(), after.size()));
    EXPECT_GT(readLe32(after.data() + readLe32(after.data() + 30) + 46 + 4), 1u << 20);  // the raw index
    EXPECT_EQ(storedOrder(path), orderBefore);
    EXPECT_EQ(contentsOf(path), contentsBefore);

    const mergecli::Run again = runVarnol(dir.path(), {"-R", "large.grf"});
    EXPECT_EQ(again.out, repackedLine(path, kEntries, 0, after.size()));
    EXPECT_EQ(readFile(path), after);
}

// An entry whose stored bytes cannot be read stops the repack; -D drops it.
TEST(Repack, DamagedEntryIsRefusedUnlessDropped) {
    mergecli::OpenScratchDir dir;
    const std::string path = dir.file("data.grf");
    const Placed a = file("data\\a.txt", 46, noise(300, 1), 0x200);
    // Its record points far beyond the end of the file.
    Placed broken = file("data\\broken.txt", endOf(a), noise(50, 2), 0x200);
    broken.stored.clear();
    broken.entry.offset = 1u << 30;
    const Placed c = file("data\\c.txt", endOf(a), noise(70, 3), 0x200);
    const Bytes bytes = layout(0x200, {a, broken, c});
    writeFile(path, bytes);

    mergecli::Run run = runVarnol(dir.path(), {"-R", "data.grf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "entry data\\broken.txt lies outside its archive " + cli::shownPath(path) + ".\n" +
                           cli::shownPath(path) + " is not repacked: 1 damaged entry. Nothing is changed; -D drops them.\n");
    EXPECT_EQ(readFile(path), bytes);

    run = runVarnol(dir.path(), {"-R", "-D", "data.grf"});
    EXPECT_EQ(run.status, 1);
    const Bytes after = readFile(path);
    EXPECT_EQ(run.out, "entry data\\broken.txt lies outside its archive " + cli::shownPath(path) + ".\n" +
                           repackedLine(path, 2, bytes.size() - after.size(), after.size(), ", 1 damaged dropped"));
    EXPECT_EQ(namesOf(tableOf(path)), "data\\a.txt;data\\c.txt;");
    EXPECT_EQ(contentsOf(path)["data\\c.txt"], noise(70, 3));
}

// Only GRF and GPF archives with an index of version 1 or 2 are written by
// this system; anything else is reported and left alone, and the other
// archives of the command line are still repacked.
TEST(Repack, OtherArchivesAreLeftAlone) {
    mergecli::OpenScratchDir dir;
    const std::string pak = dir.file("old.pak");
    const Bytes pakBytes = buildTrailerArchive({{"a.txt", lzssLiterals(textBytes("hello")), 5, 1}}, false);
    writeFile(pak, pakBytes);
    Bytes version3 = header(0, 0, 7, 0x300);
    writeFile(dir.file("v3.grf"), version3);
    writeFile(dir.file("text.grf"), textBytes("no archive"));
    writePatch(dir.file("good.gpf"), 0x200, {{"data\\x.txt", textBytes("x")}});

    const mergecli::Run run = runVarnol(dir.path(), {"-R", "old.pak", "v3.grf", "text.grf", "missing.grf", "good.gpf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "can not repack " + cli::shownPath(pak) +
                  ": only GRF and GPF archives with a version 1 or 2 index are rewritten.\n"
                  "can not repack " + cli::shownPath(dir.file("v3.grf")) +
                  ": only GRF and GPF archives with a version 1 or 2 index are rewritten.\n"
                  "file is not .grf file.\n"
                  "file " + cli::shownPath(dir.file("missing.grf")) + " not found.\n" +
                  repackedLine(dir.file("good.gpf"), 1, 0, readFile(dir.file("good.gpf")).size()));
    EXPECT_EQ(readFile(pak), pakBytes);
    EXPECT_EQ(readFile(dir.file("v3.grf")), version3);
}

// A file whose mode gives its owner no write permission is refused, also for
// an administrator (for a Windows program it has the read-only attribute).
TEST(Repack, ReadOnlyArchiveIsNotReplaced) {
    mergecli::OpenScratchDir dir;
    const std::string path = dir.file("data.grf");
    const Bytes bytes = messyArchive(0x200).bytes;
    writeFile(path, bytes);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const mergecli::Run run = runVarnol(dir.path(), {"-R", "data.grf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "can not repack " + cli::shownPath(path) + ": Permission denied. The archive is unchanged.\n");
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(cli::listNames(dir.path()), std::vector<std::string>{"data.grf"});
    ::chmod(path.c_str(), 0644);
}

// A symbolic link stays a link: the file it leads to is repacked.
TEST(Repack, ThroughASymbolicLinkTheTargetIsReplaced) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine shows a link to a file as the file itself";
    mergecli::OpenScratchDir dir;
    ::mkdir(dir.file("real").c_str(), 0777);
    const std::string target = dir.file("real/data.grf");
    writeFile(target, messyArchive(0x103).bytes);
    ASSERT_EQ(::symlink("real/data.grf", dir.file("link.grf").c_str()), 0);
    const mergecli::Run run = runVarnol(dir.path(), {"-R", "link.grf"});
    EXPECT_EQ(run.status, 0) << run.out;
    char linked[256] = {};
    ASSERT_GT(::readlink(dir.file("link.grf").c_str(), linked, sizeof linked - 1), 0);
    EXPECT_EQ(std::string(linked), "real/data.grf");
    EXPECT_LT(readFile(target).size(), messyArchive(0x103).bytes.size());
    EXPECT_EQ(cli::listNames(dir.file("real")), std::vector<std::string>{"data.grf"});
}

// Every write of a repack (data, index, header, flush, close, rename) made
// to fail in turn: each failure is reported, the archive stays byte for byte
// as it was and no temporary file is left; the first run that reaches the
// end gives the archive a clean run gives.
TEST(Repack, EveryFailedWriteLeavesTheArchiveAsItWas) {
    mergecli::OpenScratchDir dir;
    const std::string path = dir.file("data.grf");
    const Bytes original = messyArchive(0x103).bytes;
    const std::string& program = cli::programUnderTest().varnolWithFaults;
    writeFile(path, original);
    const cli::RunResult clean = cli::runUnderTest(program, dir.path(), {"-R", "data.grf"}, {});
    ASSERT_EQ(clean.status, 0) << clean.out;
    const Bytes expected = readFile(path);

    bool reachedTheEnd = false;
    for (int n = 1; n < 50 && !reachedTheEnd; ++n) {
        writeFile(path, original);
        const cli::RunResult run =
            cli::runUnderTest(program, dir.path(), {"-R", "data.grf"}, {"VARNOL_FAIL_WRITE=" + std::to_string(n)});
        const std::string step = "write " + std::to_string(n) + ":\n" + run.out;
        if (run.err.rfind("write operation ", 0) == 0) {
            EXPECT_EQ(run.status, 1) << step;
            EXPECT_EQ(run.out, "can not repack " + cli::shownPath(path) +
                                   ": Input/output error. The archive is unchanged.\n")
                << step;
            EXPECT_EQ(readFile(path), original) << step;
        } else {
            EXPECT_EQ(run.status, 0) << step;
            EXPECT_EQ(readFile(path), expected) << step;
            reachedTheEnd = true;
        }
        EXPECT_EQ(cli::listNames(dir.path()), std::vector<std::string>{"data.grf"}) << step;
    }
    EXPECT_TRUE(reachedTheEnd);
}

}  // namespace

}  // namespace varnol
