// Helpers for the dialog tests: archives with Korean names, the catalogue of
// the build, a temporary working directory, and a readable picture of the
// tree that a headless dialog shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "archive/archive_set.h"
#include "codecs/charset.h"
#include "names/catalogue.h"
#include "gui/dialog.h"
#include "gui/headless/dialog_headless.h"
#include "support/built_catalogue.h"

namespace varnol::dialogtest {

// The EUC-KR bytes of a UTF-8 text.
inline std::string eucKr(const std::string& utf8) {
    std::vector<char> out(utf8.size() * 2 + 2);
    if (utf8ToEucKr(out.data(), out.size(), utf8.c_str(), utf8.size()) != 0) ADD_FAILURE() << "no EUC-KR: " << utf8;
    return out.data();
}

// The tests are written for the Japanese windows unless they say otherwise
// (useBuiltCatalogue's default).
using ::varnol::useBuiltCatalogue;

inline std::string readText(const std::string& path) {
    const Bytes bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every test works in its own temporary directory, the current one, with the
// headless backend reset and the built catalogue bound; the user's data
// folder (and so the user's own catalogue) is an empty folder of the test's.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.file("user-data").c_str(), 1);
        useBuiltCatalogue();
        previous_ = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        dialog::headless::reset();
    }
    void TearDown() override {
        dialog::headless::reset();
        if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
    }

    // A version-2 archive of file entries (name in EUC-KR bytes -> contents).
    std::string archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                        uint32_t version = 0x200) {
        std::vector<StoredEntry> entries;
        for (const auto& [entryName, contents] : files) entries.push_back(version2Entry(entryName, bytesOf(contents), 1));
        const std::string path = dir_.file(name);
        writeFileBytes(path, buildVersion2Archive(entries, version));
        return path;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::string& path() const { return dir_.path(); }

    TempDir dir_;
    std::string previous_;
};

// The tree as indented lines: two spaces per level, "+" before an expanded item.
inline std::string treePicture(dialog::Window& window, int id, dialog::TreeItem parent = dialog::kNoTreeItem,
                               int depth = 0) {
    std::string picture;
    for (const dialog::TreeItem item : dialog::headless::treeChildren(window, id, parent)) {
        picture += std::string(2 * depth, ' ');
        if (dialog::headless::treeExpanded(window, id, item)) picture += "+";
        picture += dialog::headless::treeLabel(window, id, item) + "\n";
        picture += treePicture(window, id, item, depth + 1);
    }
    return picture;
}

// The item reached by following labels from the top level; 0 when missing.
inline dialog::TreeItem itemAt(dialog::Window& window, int id, const std::vector<std::string>& labels) {
    dialog::TreeItem at = dialog::kNoTreeItem;
    for (const std::string& label : labels) {
        dialog::TreeItem next = dialog::kNoTreeItem;
        for (const dialog::TreeItem item : dialog::headless::treeChildren(window, id, at)) {
            if (dialog::headless::treeLabel(window, id, item) == label) {
                next = item;
                break;
            }
        }
        if (next == dialog::kNoTreeItem) return dialog::kNoTreeItem;
        at = next;
    }
    return at;
}

}  // namespace varnol::dialogtest
