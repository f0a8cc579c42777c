// A symbolic link where a folder of an entry goes stops the entry: nothing
// is made through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "extraction/held_report.h"
#include "extraction/output_paths.h"
#include "temporary_directory.h"

namespace varnol {

namespace {

namespace fs = std::filesystem;

// Hands prepareEntryPath names whose folders run over a symbolic link, directly below the base or
// one level down, and expects a refusal with exactly one report. The report names the folders up
// to and including the link, joined by backslashes even if the entry used slashes:
// "data/link/x/a.txt" gives "data\\link", without the "x".
TEST(OutputPath, ASymbolicLinkWhereAFolderGoesStopsTheEntry) {
    struct Case {
        const char* name;
        const char* folders;  // as the report names them
    };
    const Case cases[] = {
        {"link\\a.txt", "link"}, {"data\\link\\a.txt", "data\\link"}, {"data/link/x/a.txt", "data\\link"}};
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path base = fs::path(dir.path()) / "out";
        fs::create_directories(base / "data");
        fs::create_directory(dir.file("elsewhere"));
        // Both links lead to an existing folder, so following them would succeed, and an "x" made
        // through one would show up in "elsewhere".
        fs::create_directory_symlink(dir.file("elsewhere"), base / "link");
        fs::create_directory_symlink(dir.file("elsewhere"), base / "data" / "link");
        std::unordered_set<std::string> known;
        std::string path;
        std::string fileName;
        std::vector<HeldReport> reports;
        EXPECT_FALSE(
            prepareEntryPath(base.string(), c.name, OutputPathRules(), known, path, fileName, holdingReporter(reports)))
            << c.name;
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].report().kind, ReportKind::extractFolderIsLink) << c.name;
        EXPECT_EQ(reports[0].entryText(), c.name);
        EXPECT_EQ(reports[0].detailText(), c.folders);
        EXPECT_TRUE(fs::is_empty(dir.file("elsewhere"))) << c.name;
    }
}

}  // namespace

}  // namespace varnol
