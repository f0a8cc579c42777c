// Easy mode's tree: order, merging of directories, duplicate leaves, the
// name filter, the separator, labels and the progress lines.
#include "app/console.h"
#include "app/easy_mode_console.h"
#include "dialog_fixture.h"
#include "easymode/easy_mode.h"
#include "support/dialog_lookup.h"

namespace varnol {

using namespace dialogtest;
using dialog::Window;

namespace {

// Gathers what one call of show() saw. The picture, output and result come from its first dialog
// run, the selected path from a second one. selectedPath stays empty when no labels are given or
// when no node belongs to the item they lead to.
struct Shown {
    std::string picture;
    std::string out;
    int result = -99;
    std::string selectedPath;  // entryPathOf of the item at selectLabels
};

class EasyTree : public DialogTest {
protected:
    // Runs the dialog once through runEasyMode for the picture, the printed lines and the result.
    // That call gives no access to the tree behind the window, so when labels are passed a second
    // run uses an EasyMode built here, whose tree the script can ask for the node and its path.
    Shown show(ArchiveSet& set, easymode::TreeFilter filter = {}, std::vector<std::string> selectLabels = {}) {
        Shown shown;
        // Queued before the dialog starts, because the modal call returns only after the window
        // has ended and its tree can no longer be pictured.
        dialog::headless::queueScript([&](Window& w) { shown.picture = treePicture(w, 1044); });
        testing::internal::CaptureStdout();
        shown.result = easymode::runEasyMode(set, filter, easyModeConsole());
        shown.out = testing::internal::GetCapturedStdout();
        if (!selectLabels.empty()) {
            // The script and the dialog procedure both hold this state by reference, so it has to
            // live until runModal returns.
            easymode::EasyMode state{set, filter, {}, dialog::kNoTreeItem, path(), easyModeConsole(), {}, {}};
            dialog::headless::queueScript([&](Window& w) {
                const int32_t node = easymode::findNodeOf(state.tree, itemAt(w, 1044, selectLabels));
                EXPECT_GE(node, 0);
                // EXPECT_GE records a failure but goes on, so this check keeps a negative index
                // away from entryPathOf.
                if (node >= 0) shown.selectedPath = easymode::entryPathOf(state.tree, node);
            });
            // Captured a second time and discarded, so that shown.out holds the lines of the first
            // run alone.
            testing::internal::CaptureStdout();
            dialog::runModal(*dialog::findDialogTemplate(103), easymode::easyModeProcedure(state));
            testing::internal::GetCapturedStdout();
        }
        return shown;
    }
};

}  // namespace

// Both entries below "data\a" share one folder item. The first component has no item of its own
// below the root, yet entryPathOf puts it back in front, giving a path that names the entry in
// full.
TEST_F(EasyTree, KeepsTableOrderMergesDirectoriesAndDropsTheFirstComponent) {
    ArchiveSet set;
    set.openArchive(archive("a.grf", {{"data\\a\\b.spr", "b"}, {"data\\a\\c.act", "c"}, {"data\\d.txt", "d"}}).c_str());
    const Shown shown = show(set, {}, {"data", "a", "c.act"});
    EXPECT_EQ(shown.picture,
              "+data\n"
              "  a\n"
              "    b.spr\n"
              "    c.act\n"
              "  d.txt\n");
    EXPECT_EQ(shown.result, easymode::kEnd);
    EXPECT_EQ(shown.selectedPath, "data\\a\\c.act");
}

// "data\empty" has a directory entry but no file below it, so no folder appears; "a" is there only
// because of x.txt. Across the two archives the folder is merged while the files are not, hence
// x.txt twice under one "a".
TEST_F(EasyTree, DirectoryEntriesAddNothingAndDuplicatesGiveTwoLeaves) {
    std::vector<StoredEntry> entries = {directoryEntry("data\\empty", 2), directoryEntry("data\\a", 2),
                                        version2Entry("data\\a\\x.txt", bytesOf("first"), 1)};
    writeFileBytes(file("one.grf"), buildVersion2Archive(entries));
    ArchiveSet set;
    set.openArchive(file("one.grf").c_str());
    set.openArchive(archive("two.grf", {{"data\\a\\x.txt", "second"}}).c_str());
    EXPECT_EQ(show(set).picture,
              "+data\n"
              "  a\n"
              "    x.txt\n"
              "    x.txt\n");
}

// A folder appears only when a matching file needs it, so "wav" is missing from the first picture.
// The order is that of the names' bytes, not of the list given here: "spr.txt" comes before
// "sprite" because '.' is lower than 'i'.
TEST_F(EasyTree, FilterPlacesOnlyMatchingNamesAndTheirDirectories) {
    ArchiveSet set;
    set.openArchive(
        archive("a.grf", {{"data\\sprite\\m.spr", "1"}, {"data\\sprite\\m.act", "2"}, {"data\\wav\\s.wav", "3"},
                          {"data\\spr.txt", "4"}})
            .c_str());
    EXPECT_EQ(show(set, {true, "spr"}).picture,
              "+data\n"
              "  spr.txt\n"
              "  sprite\n"
              "    m.act\n"  // "sprite" is in the full name of m.act too
              "    m.spr\n");
    EXPECT_EQ(show(set, {true, ".wav"}).picture,
              "+data\n"
              "  wav\n"
              "    s.wav\n");
    // Even with no match the root item is still inserted.
    EXPECT_EQ(show(set, {true, "nothing"}).picture, "+data\n");
}

// With '/' as separator a backslash is an ordinary character, so "data/back\slash.txt" is a single
// leaf directly under the root.
TEST_F(EasyTree, PakAndHeaderlessArchivesSplitAtTheSlash) {
    for (const bool headerless : {false, true}) {
        const std::string name = headerless ? "old.dat" : "old.pak";
        std::vector<TrailerEntry> entries = {{"data/x/y.txt", lzssLiterals(bytesOf("yy")), 2, 1},
                                             {"data/back\\slash.txt", lzssLiterals(bytesOf("z")), 1, 1}};
        writeFileBytes(file(name), buildTrailerArchive(entries, headerless));
        ArchiveSet set;
        set.openArchive(file(name).c_str());
        const Shown shown = show(set, {}, {"data", "x", "y.txt"});
        EXPECT_EQ(shown.picture,
                  "+data\n"
                  "  back\\slash.txt\n"
                  "  x\n"
                  "    y.txt\n")
            << name;
        // The entry path joins with the tree's own separator, so the archive finds it.
        EXPECT_EQ(shown.selectedPath, "data/x/y.txt") << name;
        EXPECT_TRUE(set.readEntry(shown.selectedPath.c_str())) << name;
    }
}

TEST_F(EasyTree, LabelsComeFromTheCatalogueElseFromTheNameMadeReadable) {
    const std::string text = eucKr("텍스트");  // translated: テキスト
    const std::string list = eucKr("목록");    // translated: 一覧
    const std::string tree = eucKr("나무");    // not in the catalogue
    ArchiveSet set;
    set.openArchive(archive("k.grf", {{"data\\" + text + "\\" + list + ".txt", "1"},
                                      {"data\\" + text + "\\" + list + ".TXT", "1b"},
                                      {"data\\" + text + "\\" + tree + ".txt", "2"},
                                      {"data\\" + tree + "\\" + list, "3"},
                                      {"data\\\xff\xfe" + tree + "\\a\x01.txt", "4"},
                                      {"data\\" + text + "\\.txt", "5"},
                                      {"data\\" + text + "\\" + list + "\xb0.txt", "6"}})
                        .c_str());
    // Items are ordered by their stored bytes, not by their labels: 나무 starts with B3 and 텍스트 with
    // C5, so the folder shown as テキスト comes second, and ".TXT" precedes ".txt". The lone B0 at the
    // end of the last name makes the whole label fall back to escapes, including the four bytes
    // before it that would convert.
    const std::string picture = show(set).picture;
    EXPECT_EQ(picture,
              "+data\n"
              "  나무\n"
              "    목록\n"  // four bytes or fewer: no key, the name itself
              "  テキスト\n"
              "    .txt\n"
              "    나무.txt\n"
              "    一覧.TXT\n"
              "    一覧.txt\n"
              "    %B8%F1%B7%CF%B0.txt\n"  // not EUC-KR: every byte above ASCII escaped
              "  %FF%FE%B3%AA%B9%AB\n"
              "    a%01.txt\n");  // control characters are escaped
}

// A name is dropped when it has no separator, ends in one, or has an empty component in the
// middle. An empty first component is accepted, and the first component is not compared with
// "data": "other\kept.txt" lands under the same root.
TEST_F(EasyTree, NamesThatCannotBeSplitAreLeftOut) {
    ArchiveSet set;
    set.openArchive(archive("odd.grf", {{"noseparator.txt", "1"},
                                        {"data\\trailing\\", "2"},
                                        {"data\\double\\\\x.txt", "3"},
                                        {"\\lead.txt", "4"},
                                        {"other\\kept.txt", "5"}})
                        .c_str());
    EXPECT_EQ(show(set).picture,
              "+data\n"
              "  lead.txt\n"
              "  kept.txt\n");
}

// "data\a" precedes "data\a\b.txt" in the table, so the leaf already exists when the folder is
// looked up, and no second "a" is made.
TEST_F(EasyTree, AFileNodeOfTheSameNameTakesTheChildren) {
    // findChild matches file nodes too: "a" the file receives "a\b.txt".
    ArchiveSet set;
    set.openArchive(archive("f.grf", {{"data\\a", "file"}, {"data\\a\\b.txt", "below"}}).c_str());
    EXPECT_EQ(show(set).picture,
              "+data\n"
              "  a\n"
              "    b.txt\n");
}

TEST_F(EasyTree, ProgressLinesForEachTableSize) {
    // Each tenth once, from 10% to 100%: a table of fewer than ten entries,
    // or of a count that tenths do not divide, neither overshoots nor stops
    // short.
    struct Case {
        int entries;
        int lines;
    };
    // An empty table prints no tenths. With 7 entries one step covers about 14%, so some entries
    // must bring two lines for all ten to appear.
    const Case cases[] = {{0, 0}, {1, 10}, {7, 10}, {12, 10}, {15, 10}, {100, 10}, {105, 10}, {2003, 10}};
    for (const Case& c : cases) {
        // Directory entries count in the table and are never placed.
        std::vector<StoredEntry> entries;
        // Starting at 1000 keeps every name four digits wide, so the names are distinct and sort
        // in the order of i.
        for (int i = 0; i < c.entries; ++i) entries.push_back(directoryEntry("data\\d" + std::to_string(1000 + i), 2));
        writeFileBytes(file("n.grf"), buildVersion2Archive(entries));
        ArchiveSet set;
        set.openArchive(file("n.grf").c_str());
        ASSERT_EQ(set.entryCount(), c.entries);
        std::string expected = "Now initializing...\n";
        for (int k = 1; k <= c.lines; ++k) expected += "tree item " + std::to_string(10 * k) + "% set...\n";
        const Shown shown = show(set);
        EXPECT_EQ(shown.out, expected) << c.entries << " entries";
        EXPECT_EQ(shown.picture, "+data\n");
    }
}

TEST_F(EasyTree, ManyDirectoriesGrowTheNodeTable) {
    // More than 300 directories and no directory entries: the table grows.
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 700; ++i) files.push_back({"data\\d" + std::to_string(1000 + i) + "\\f.txt", "x"});
    ArchiveSet set;
    set.openArchive(archive("many.grf", files).c_str());
    easymode::EasyMode state{set, {}, {}, dialog::kNoTreeItem, path(), {}, {}, {}};
    int items = 0;
    dialog::headless::queueScript([&](Window& w) { items = dialog::headless::treeItemCount(w, 1044); });
    testing::internal::CaptureStdout();
    dialog::runModal(*dialog::findDialogTemplate(103), [&](Window& w, const dialog::Event& e) {
        if (e.kind == dialog::EventKind::close) return true;  // keep the tree to look at
        return easymode::easyModeProcedure(state)(w, e);
    });
    testing::internal::GetCapturedStdout();
    // One root, 700 folders and 700 files: 1401 items, with one node for each.
    EXPECT_EQ(items, 1 + 700 * 2);
    // Asserted rather than expected, since index 1400 below exists only if the table has its full
    // size.
    ASSERT_EQ(state.tree.nodes.size(), 1u + 700 * 2);
    // The root is node 0, and each folder is followed by its file, so file i sits at 2 + 2 * i.
    // For i = 699 that is 1400, the last node, below "d1699".
    EXPECT_EQ(easymode::entryPathOf(state.tree, 1400), "data\\d1699\\f.txt");
}

}  // namespace varnol
