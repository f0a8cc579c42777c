// Extraction with its reads on worker threads: the same files, the same
// console lines in the same order and the same summary as with one thread,
// whatever the options, with damaged entries among the others.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/commands.h"
#include "archive/archive_set.h"
#include "archive_fixture.h"
#include "platform/file.h"

namespace varnol {

namespace {

// Everything below a directory: relative path -> contents ("<dir>" for a directory).
std::map<std::string, std::string> treeOf(const std::string& directory) {
    std::map<std::string, std::string> tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
        const std::string relative = std::filesystem::relative(item.path(), directory).generic_string();
        if (item.is_directory()) {
            tree[relative] = "<dir>";
        } else {
            const Bytes bytes = readFileBytes(item.path().string());
            tree[relative] = std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

struct Extraction {
    std::string out;
    std::map<std::string, std::string> tree;
    ExtractSummary summary;
};

// Two archives; the second holds again a name of the first, damaged here.
// Stored entries in the first: 300 files over ten directories, a directory
// entry, and every 37th file damaged (a spoilt stream, or lengths its bytes
// cannot give).
std::vector<std::string> makeArchives(const TempDir& dir) {
    std::vector<StoredEntry> first;
    first.push_back(directoryEntry("data\\d3", 2));
    for (int i = 0; i < 300; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "data\\d%d\\f%03d.txt", i % 10, i);
        std::string text(static_cast<size_t>(1 + (i * 131) % 3000), static_cast<char>('a' + i % 26));
        text += std::to_string(i);
        StoredEntry entry = version2Entry(name, bytesOf(text), i % 2 == 0 ? 1 : 3);
        if (i % 37 == 11) entry.stored[entry.stored.size() / 2] ^= 0x33;
        if (i % 37 == 23) entry.realLength = 1u << 28;
        first.push_back(entry);
    }
    std::vector<StoredEntry> second = {version2Entry("data\\d5\\f005.txt", bytesOf("from the second"), 1),
                                       version2Entry("data\\d6\\f006.txt", bytesOf("spoilt"), 1),
                                       version2Entry("top.txt", bytesOf("top"), 5)};
    second[1].stored[second[1].stored.size() / 2] ^= 0x33;
    const std::vector<std::string> paths = {dir.file("first.grf"), dir.file("second.gpf")};
    writeFileBytes(paths[0], buildVersion2Archive(first));
    writeFileBytes(paths[1], buildVersion2Archive(second));
    return paths;
}

Extraction extractWith(const std::vector<std::string>& archives, const std::string& output, ExtractRequest request,
                unsigned threads) {
    std::filesystem::create_directories(output + "/data/d4");
    writeFileBytes(output + "/data/d4/f014.txt", bytesOf("was here"));  // an existing file
    ArchiveSet set(consoleReporter());
    for (const std::string& path : archives) EXPECT_EQ(set.openArchive(path.c_str()), OpenResult::opened);
    request.outputDir = output;
    request.threads = threads;
    Extraction run;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    run.summary = extractAll(set, request);
    std::fflush(stdout);
    run.out = testing::internal::GetCapturedStdout();
    run.tree = treeOf(output);
    return run;
}

struct ThreadsCase {
    const char* label;
    bool force;
    bool nameToId;
    const char* match;  // -m text, or nullptr
};

class ExtractThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ExtractThreads, WriteAndPrintWhatOneThreadDoes) {
    const ThreadsCase& c = GetParam();
    TempDir dir;
    const std::vector<std::string> archives = makeArchives(dir);
    ExtractRequest request;
    request.forceOverwrite = c.force;
    request.nameToId = c.nameToId;
    if (c.match != nullptr) {
        request.filter.active = true;
        request.filter.text = c.match;
    }
    const Extraction alone = extractWith(archives, dir.file("alone"), request, 1);
    // What one thread does, to begin with: every damaged entry reported in
    // its place, the other entries written.
    EXPECT_GT(alone.summary.failed, 0);
    EXPECT_GT(alone.summary.extracted, 0);
    EXPECT_NE(alone.out.find("uncompress error. file data\\d6\\f006.txt"), std::string::npos) << alone.out;
    EXPECT_LT(alone.out.find("Now extract"), alone.out.find("uncompress error"));
    for (const unsigned threads : {2u, 4u}) {
        const Extraction shared = extractWith(archives, dir.file("shared" + std::to_string(threads)), request, threads);
        EXPECT_EQ(shared.out, alone.out) << threads << " threads";
        EXPECT_EQ(shared.tree, alone.tree) << threads << " threads";
        EXPECT_EQ(shared.summary.extracted, alone.summary.extracted);
        EXPECT_EQ(shared.summary.kept, alone.summary.kept);
        EXPECT_EQ(shared.summary.failed, alone.summary.failed);
    }
}

// A file whose data cannot be written (its write, or its close) is reported
// in its place among the lines and left out of the tree, whether the files
// are written on one thread or on several (where the failing write may fall
// on any file). The lines name each entry, so the place can be checked.
TEST(ExtractThreadsWriteFailure, IsReportedInItsPlace) {
    TempDir dir;
    const std::vector<std::string> archives = makeArchives(dir);
    ExtractRequest request;
    request.filter.active = true;
    request.filter.text = "\\f";
    const Extraction clean = extractWith(archives, dir.file("clean"), request, 1);
    int run = 0;
    // Each file costs two write operations: its data, then its close.
    for (const unsigned threads : {1u, 4u}) {
        for (const uint64_t failing : {uint64_t{21}, uint64_t{40}}) {
            platform::injectWriteFailure(failing);
            const Extraction failed = extractWith(archives, dir.file("run" + std::to_string(++run)), request, threads);
            ASSERT_TRUE(platform::injectedWriteFailureHappened());
            platform::injectWriteFailure(0);
            const size_t at = failed.out.find("can not write ");
            if (at == std::string::npos) {
                // It fell on the file that exists already: kept, as without the failure.
                EXPECT_EQ(failed.out, clean.out);
                EXPECT_EQ(failed.tree, clean.tree);
                continue;
            }
            const size_t lineEnd = failed.out.find('\n', at) + 1;
            const std::string name = failed.out.substr(at + 14, lineEnd - at - 16);  // "can not write NAME.\n"
            EXPECT_EQ(failed.out.find("can not write ", lineEnd), std::string::npos) << failed.out;
            // The line before it is the entry's own.
            ASSERT_GT(at, 0u);
            const size_t previous = failed.out.rfind('\n', at - 2) + 1;
            const std::string before = failed.out.substr(previous, at - previous);
            EXPECT_EQ(before.rfind("Now extract ", 0), 0u) << before;
            EXPECT_NE(before.find("\\" + name + "\n"), std::string::npos) << before << " / " << name;
            // Everything else as in a run without the failure.
            std::string rest = failed.out;
            rest.erase(at, lineEnd - at);
            EXPECT_EQ(rest, clean.out) << threads << " threads, failing " << failing;
            std::map<std::string, std::string> expected = clean.tree;
            size_t erased = 0;
            for (auto it = expected.begin(); it != expected.end();) {
                const bool same = it->first.size() > name.size() &&
                                  it->first.compare(it->first.size() - name.size() - 1, std::string::npos,
                                                    "/" + name) == 0;
                it = same ? (++erased, expected.erase(it)) : std::next(it);
            }
            EXPECT_EQ(erased, 1u) << name;
            EXPECT_EQ(failed.tree, expected);
            EXPECT_EQ(failed.summary.extracted, clean.summary.extracted - 1);
            EXPECT_EQ(failed.summary.failed, clean.summary.failed + 1);
        }
    }
}

// Names that meet on disk: the same file by another separator, a file where
// a later entry wants a directory, and a directory where a later entry
// wants a file (the table sorts a slash first). The earlier entry decides, in table order, with many other
// files between them being written at once.
TEST(ExtractThreadsCollisions, TheEarlierEntryDecides) {
    TempDir dir;
    std::vector<StoredEntry> entries;
    // Enough entries that the keys of finished ones are let go on the way,
    // and name pairs far enough apart in the table (p1/ ... p19x ... p1\)
    // that the earlier one is often finished when the later one comes.
    constexpr int kGroups = 400;
    for (int i = 0; i < kGroups; ++i) {
        const std::string n = std::to_string(i);
        entries.push_back(version2Entry("p" + n + "/dup.txt", bytesOf("slash " + n), 1));
        entries.push_back(version2Entry("p" + n + "\\dup.txt", bytesOf("backslash " + n), 1));
        entries.push_back(version2Entry("p" + n + "\\file", bytesOf("a file " + n), 1));
        entries.push_back(version2Entry("p" + n + "\\file\\below.txt", bytesOf("below " + n), 1));
        entries.push_back(version2Entry("p" + n + "/folder/in.txt", bytesOf("in " + n), 1));
        entries.push_back(version2Entry("p" + n + "\\folder", bytesOf("not a folder " + n), 1));
        for (int j = 0; j < 5; ++j) {
            entries.push_back(version2Entry("p" + n + "\\other" + std::to_string(j), bytesOf(n), 1));
        }
    }
    const std::string archive = dir.file("meet.grf");
    writeFileBytes(archive, buildVersion2Archive(entries));
    const Extraction alone = extractWith({archive}, dir.file("alone"), ExtractRequest(), 1);
    // One thread: the slash's file is written and the backslash's found
    // there; the file stops the directory below it; the directory keeps its
    // name from the file.
    EXPECT_EQ(alone.tree.at("p7/dup.txt"), "slash 7");
    EXPECT_EQ(alone.tree.at("p7/file"), "a file 7");
    EXPECT_EQ(alone.tree.count("p7/file/below.txt"), 0u);
    EXPECT_EQ(alone.tree.at("p7/folder"), "<dir>");
    EXPECT_EQ(alone.tree.at("p7/folder/in.txt"), "in 7");
    EXPECT_NE(alone.out.find("dup.txt is exist.\n"), std::string::npos) << alone.out;
    EXPECT_NE(alone.out.find("can not create directory file.\n"), std::string::npos) << alone.out;
    EXPECT_NE(alone.out.find("folder is exist.\n"), std::string::npos) << alone.out;
    EXPECT_EQ(alone.summary.kept, 2 * kGroups);
    for (const unsigned threads : {2u, 8u}) {
        const Extraction shared = extractWith({archive}, dir.file("shared" + std::to_string(threads)), ExtractRequest(),
                                              threads);
        EXPECT_EQ(shared.out, alone.out) << threads << " threads";
        EXPECT_EQ(shared.tree, alone.tree) << threads << " threads";
        EXPECT_EQ(shared.summary.kept, alone.summary.kept);
        EXPECT_EQ(shared.summary.failed, alone.summary.failed);
    }
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractThreads,
                         ::testing::Values(ThreadsCase{"plain", false, false, nullptr},
                                           ThreadsCase{"force", true, false, nullptr},
                                           ThreadsCase{"numbered", false, true, nullptr},
                                           ThreadsCase{"matching", false, false, "\\f0"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace varnol
