// Output paths of entries below a folder: the folders made on the way, and
// the reports of the names that get no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "extraction/held_report.h"
#include "extraction/output_paths.h"
#include "temporary_directory.h"

namespace varnol {

namespace {

namespace fs = std::filesystem;

// Runs prepareEntryPath on names below a temporary base and checks the path it gives, the folders
// it makes and the report it leaves when a name gets no file. Prepared gathers the outputs of one
// such call, made through prepare(). The last test calls prepareEntryPath directly, because it
// needs the same memo and set of known folders over two calls.
struct Prepared {
    bool placed = false;
    std::string path;
    std::string fileName;
    std::vector<HeldReport> reports;
};

Prepared prepare(const std::string& base, const std::string& name, const OutputPathRules& rules = {}) {
    Prepared result;
    // Starts empty on each call, so no folder is taken as known from an earlier name.
    std::unordered_set<std::string> known;
    result.placed =
        prepareEntryPath(base, name, rules, known, result.path, result.fileName, holdingReporter(result.reports));
    return result;
}

TEST(OutputPath, PlacesSafeNamesBelowTheBase) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* relative;  // the file's path below the base, with '/'
    };
    const Case cases[] = {
        {"a.txt", "a.txt"},
        {"data\\sub\\b.txt", "data/sub/b.txt"},
        {"\\data\\.\\\\c.txt", "data/c.txt"},
        {"data/sub\\d.txt", "data/sub/d.txt"},
        {"data\\..e", "data/..e"},
    };
    for (const Case& c : cases) {
        const Prepared prepared = prepare(dir.path(), c.name);
        ASSERT_TRUE(prepared.placed) << c.name;
        EXPECT_TRUE(prepared.reports.empty()) << c.name;
        // Compared as paths, not as strings, so the kind of separator does not matter where the
        // platform accepts both.
        EXPECT_EQ(fs::path(prepared.path), fs::path(dir.path()) / fs::path(c.relative)) << c.name;
        EXPECT_EQ(prepared.fileName, fs::path(c.relative).filename().string()) << c.name;
        // The folders on the way must exist when the call returns, so that the caller can open the
        // file at once.
        EXPECT_TRUE(fs::is_directory(fs::path(prepared.path).parent_path())) << c.name;
        EXPECT_FALSE(fs::exists(prepared.path)) << c.name;  // the file is the caller's to write
    }
}

TEST(OutputPath, RefusesWhatGetsNoFileAndMakesNothing) {
    TempDir dir;
    const fs::path base = fs::path(dir.path()) / "out";
    fs::create_directory(base);
    struct Case {
        const char* name;
        ReportKind kind;
    };
    const Case cases[] = {
        {"..\\up.txt", ReportKind::extractNameClimbs},        {"data\\..\\..\\up.txt", ReportKind::extractNameClimbs},
        {"data/../../up.txt", ReportKind::extractNameClimbs}, {"data\\", ReportKind::extractNoFileName},
        {"data\\.", ReportKind::extractNoFileName},           {"\\", ReportKind::extractNoFileName},
    };
    for (const Case& c : cases) {
        const Prepared prepared = prepare(base.string(), c.name);
        EXPECT_FALSE(prepared.placed) << c.name;
        ASSERT_EQ(prepared.reports.size(), 1u) << c.name;
        EXPECT_EQ(prepared.reports[0].report().kind, c.kind) << c.name;
        EXPECT_EQ(prepared.reports[0].entryText(), c.name);
    }
    // Refused names leave no folders either: "data\\" does not create "data".
    EXPECT_TRUE(fs::is_empty(base));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OutputPath, AFileWhereAFolderGoesStopsTheEntry) {
    TempDir dir;
    { std::ofstream(dir.file("data")) << "a file"; }
    // The plain file "data" stands where the folder is needed. The report gives the folder's name
    // as its entry, the place it was to be made in as its file, and the system's error.
    const Prepared prepared = prepare(dir.path(), "data\\a.txt");
    EXPECT_FALSE(prepared.placed);
    ASSERT_EQ(prepared.reports.size(), 1u);
    EXPECT_EQ(prepared.reports[0].report().kind, ReportKind::extractFolderFailed);
    EXPECT_EQ(prepared.reports[0].entryText(), "data");
    EXPECT_EQ(fs::path(prepared.reports[0].fileText()), fs::path(dir.path()));
    EXPECT_NE(prepared.reports[0].report().error, 0);
}

TEST(OutputPath, TheFoldersOfTheEntryBeforeAreTakenAsTheyAre) {
    TempDir dir;
    DirectoryMemo memo;
    OutputPathRules rules;
    rules.lastDirectories = &memo;
    // Counts the calls of the hook, which comes before a folder is made.
    int madeBefore = 0;
    rules.beforeMakingDirectory = [&madeBefore](const std::string&) { ++madeBefore; };
    std::unordered_set<std::string> known;
    std::string path;
    std::string fileName;
    std::vector<HeldReport> reports;
    ASSERT_TRUE(prepareEntryPath(dir.path(), "data\\a.txt", rules, known, path, fileName, holdingReporter(reports)));
    EXPECT_EQ(madeBefore, 1);
    ASSERT_TRUE(prepareEntryPath(dir.path(), "data\\b.txt", rules, known, path, fileName, holdingReporter(reports)));
    // The first entry made "data", so the count went to 1. The second lies in the same folder and
    // must not raise it, while path is still replaced and now ends in b.txt.
    EXPECT_EQ(madeBefore, 1);
    EXPECT_EQ(fs::path(path), fs::path(dir.path()) / "data" / "b.txt");
    EXPECT_TRUE(reports.empty());
}

}  // namespace

}  // namespace varnol
