// Entry removal with the compared entries read ahead on worker threads: the
// same entries go, the same lines come in the same order and the result is
// the same as on one thread, with entries that cannot be read on either side.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "archive_fixture.h"

namespace varnol {

namespace {

struct Removal {
    UpdateResult result;
    std::string out;
    std::string names;  // what is left, in table order
};

Removal removeWith(const Bytes& baseBytes, const std::string& otherPath, const std::string& basePath, int mode,
                   unsigned threads) {
    writeFileBytes(basePath, baseBytes);
    ArchiveSet other(consoleReporter());
    EXPECT_EQ(other.openArchive(otherPath.c_str()), OpenResult::opened);
    Removal run;
    {
        ArchiveSet base(consoleReporter());
        EXPECT_EQ(base.openArchive(basePath.c_str()), OpenResult::opened);
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        run.result = base.removeEntries(other, mode, threads);
        std::fflush(stdout);
        run.out = testing::internal::GetCapturedStdout();
    }
    ArchiveSet left(consoleReporter());
    EXPECT_EQ(left.openArchive(basePath.c_str()), OpenResult::opened);
    for (int i = 0; i < left.entryCount(); ++i) run.names += std::string(left.entryAt(i).name) + ";";
    return run;
}

TEST(RemovalThreads, ReadsAheadAndRemovesWhatOneThreadRemoves) {
    TempDir dir;
    std::vector<StoredEntry> base;
    std::vector<StoredEntry> other;
    for (int i = 0; i < 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "data\\f%03d.txt", i);
        const std::string text(static_cast<size_t>(1 + i * 53 % 4000), static_cast<char>('a' + i % 26));
        base.push_back(version2Entry(name, bytesOf(text), 1));
        if (i % 3 == 2) continue;  // no counterpart
        other.push_back(version2Entry(name, bytesOf(i % 5 == 0 ? text + "!" : text), 1));
        if (i % 7 == 0) other.back().stored[other.back().stored.size() / 2] ^= 0x33;
        if (i % 11 == 0) base.back().stored[base.back().stored.size() / 2] ^= 0x33;
    }
    const std::string otherPath = dir.file("other.gpf");
    writeFileBytes(otherPath, buildVersion2Archive(other));
    const Bytes baseBytes = buildVersion2Archive(base);
    for (const int mode : {1, 2}) {
        const Removal alone = removeWith(baseBytes, otherPath, dir.file("alone.grf"), mode, 1);
        // What one thread does: the unreadable counterparts are reported and
        // their entries kept; by contents, so are the unreadable own entries.
        EXPECT_EQ(alone.result, UpdateResult::entriesSkipped) << mode;
        EXPECT_NE(alone.out.find("uncompress error"), std::string::npos) << alone.out;
        EXPECT_NE(alone.out.find("data\\f001.txt is deleted.\n"), std::string::npos) << alone.out;
        EXPECT_NE(alone.names.find("data\\f002.txt;"), std::string::npos);  // no counterpart
        EXPECT_NE(alone.names.find("data\\f007.txt;"), std::string::npos);  // unreadable counterpart
        EXPECT_EQ(alone.names.find("data\\f010.txt;") == std::string::npos, mode == 1);  // other contents
        for (const unsigned threads : {2u, 4u}) {
            const Removal shared = removeWith(baseBytes, otherPath, dir.file("shared.grf"), mode, threads);
            EXPECT_EQ(shared.result, alone.result) << mode << ", " << threads << " threads";
            EXPECT_EQ(shared.out, alone.out) << mode << ", " << threads << " threads";
            EXPECT_EQ(shared.names, alone.names) << mode << ", " << threads << " threads";
            EXPECT_EQ(readFileBytes(dir.file("shared.grf")), readFileBytes(dir.file("alone.grf")));
        }
    }
}

}  // namespace

}  // namespace varnol
