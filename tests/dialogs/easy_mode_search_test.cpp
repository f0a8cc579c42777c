// Easy mode's search field: typing narrows the tree to the matching files and
// their folders, in the full tree's order; clearing it gives the full tree
// back, and the actions still find the entries of the narrowed tree.
#include "app/easy_mode_console.h"
#include "dialog_fixture.h"
#include "easymode/easy_mode.h"
#include "easymode/easy_mode_controls.h"

namespace varnol {

using namespace dialogtest;
using dialog::Window;

namespace {

constexpr int kTree = 1044;
constexpr int kSearch = 1050;

class EasySearch : public DialogTest {
protected:
    // Runs Easy mode, types each text in turn and takes the tree's picture after each.
    std::vector<std::string> typeEach(ArchiveSet& set, const std::vector<std::string>& texts) {
        std::vector<std::string> pictures;
        dialog::headless::queueScript([&](Window& w) {
            pictures.push_back(treePicture(w, kTree));
            for (const std::string& text : texts) {
                dialog::headless::editText(w, kSearch, text);
                pictures.push_back(treePicture(w, kTree));
            }
        });
        testing::internal::CaptureStdout();
        easymode::runEasyMode(set, {}, easyModeConsole());
        testing::internal::GetCapturedStdout();
        return pictures;
    }
};

}  // namespace

TEST_F(EasySearch, NarrowsToMatchingFilesAndTheirFoldersAndClearingRestores) {
    const std::string text = eucKr("텍스트");  // shown as テキスト
    const std::string list = eucKr("목록");    // shown as 一覧
    const std::string tree = eucKr("나무");    // shown as itself
    ArchiveSet set;
    set.openArchive(archive("s.grf", {{"data\\a\\Body.spr", "1"},
                                      {"data\\a\\b\\body.act", "2"},
                                      {"data\\a\\c.txt", "3"},
                                      {"data\\" + text + "\\" + list + ".txt", "4"},
                                      {"data\\" + tree + "\\x.bmp", "5"},
                                      {"data\\z.txt", "6"}})
                        .c_str());
    const struct {
        std::string typed;
        std::string picture;
    } cases[] = {
        {"body", "+data\n  +a\n    Body.spr\n    +b\n      body.act\n"},  // either case, folders kept open
        {"BODY.S", "+data\n  +a\n    Body.spr\n"},
        {"\\b\\", "+data\n  +a\n    +b\n      body.act\n"},  // the path's separators match too
        {"一覧", "+data\n  +テキスト\n    一覧.txt\n"},           // a catalogue name as shown
        {"텍스트", "+data\n  +テキスト\n    一覧.txt\n"},         // the stored (EUC-KR) name
        {"나무", "+data\n  +나무\n    x.bmp\n"},                  // a name shown as converted
        {"data", ""},                                              // every file: filled below
        {"nothing like it", "+data\n"},
        {".txt\\", "+data\n"},  // no match spans the shown and the stored path
    };
    std::vector<std::string> typed;
    for (const auto& c : cases) typed.push_back(c.typed);
    typed.push_back("");
    const std::vector<std::string> pictures = typeEach(set, typed);
    ASSERT_EQ(pictures.size(), typed.size() + 1);
    const std::string full = pictures[0];
    EXPECT_EQ(full,
              "+data\n"
              "  a\n"
              "    Body.spr\n"
              "    b\n"
              "      body.act\n"
              "    c.txt\n"
              "  z.txt\n"
              "  나무\n"
              "    x.bmp\n"
              "  テキスト\n"
              "    一覧.txt\n");  // the table's order: the stored names' bytes
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].typed == "data") {
            // Every file matches: all folders shown, opened.
            EXPECT_EQ(pictures[i + 1],
                      "+data\n  +a\n    Body.spr\n    +b\n      body.act\n    c.txt\n  z.txt\n  +나무\n    x.bmp\n"
                      "  +テキスト\n    一覧.txt\n");
        } else {
            EXPECT_EQ(pictures[i + 1], cases[i].picture) << cases[i].typed;
        }
    }
    EXPECT_EQ(pictures.back(), full);  // an empty field gives the full tree back
}

TEST_F(EasySearch, TheActionsFindTheEntriesOfANarrowedTree) {
    ArchiveSet set;
    set.openArchive(archive("s.grf", {{"data\\a\\one.txt", "first"}, {"data\\b\\two.txt", "second"}}).c_str());
    easymode::EasyMode state{set, {}, {}, dialog::kNoTreeItem, path(), {}, {}, {}};
    std::string selectedPath;
    std::string previewText;
    dialog::headless::queueScript([&](Window& w) {
        dialog::headless::editText(w, kSearch, "two");
        EXPECT_EQ(itemAt(w, kTree, {"data", "a"}), dialog::kNoTreeItem);
        const dialog::TreeItem item = itemAt(w, kTree, {"data", "b", "two.txt"});
        ASSERT_NE(item, dialog::kNoTreeItem);
        dialog::headless::selectTreeItem(w, kTree, item);
        selectedPath = easymode::entryPathOf(state.tree, easymode::findNodeOf(state.tree, item));
        previewText = dialog::text(w, easymode::kPreviewText);
    });
    testing::internal::CaptureStdout();
    dialog::runModal(dialog::kDialog103, easymode::easyModeProcedure(state));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(selectedPath, "data\\b\\two.txt");
    EXPECT_EQ(previewText, "second");
}

TEST_F(EasySearch, TypingSendsAChangeCommandAndSettingTheTextSendsNone) {
    // The search field asks for change commands; text set by the program sends none.
    int commands = 0;
    dialog::headless::queueScript([&](Window& w) {
        dialog::headless::editText(w, kSearch, "x");
        dialog::headless::typeText(w, kSearch, "y");
    });
    dialog::runModal(dialog::kDialog103, [&](Window&, const dialog::Event& e) {
        if (e.kind == dialog::EventKind::command && e.control == kSearch &&
            e.notification == dialog::Notification::editChanged) {
            ++commands;
        }
        return false;
    });
    EXPECT_EQ(commands, 1);
}

TEST_F(EasySearch, ATextNoFileHoldsSaysSo) {
    ArchiveSet set;
    set.openArchive(archive("s.grf", {{"data\\a.txt", "1"}}).c_str());
    std::vector<std::string> notes;
    dialog::headless::queueScript([&](Window& w) {
        for (const char* text : {"zzz", "a.t", ""}) {
            dialog::headless::editText(w, kSearch, text);
            notes.push_back(dialog::text(w, easymode::kPreviewText));
        }
    });
    testing::internal::CaptureStdout();
    easymode::runEasyMode(set, {}, easyModeConsole());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(notes, (std::vector<std::string>{"「zzz」を含むファイルはありません。", "", ""}));
}

// Easy mode over no archive at all (each named one failed to open) says why
// its tree is empty and how to start it over, in the window.
TEST_F(EasySearch, WithoutAnArchiveTheWindowSaysWhyAndHow) {
    for (const auto language : {catalogue::Language::japanese, catalogue::Language::english}) {
        useBuiltCatalogue(language);
        ArchiveSet set;
        EXPECT_NE(set.openArchive(file("missing.grf").c_str()), OpenResult::opened);
        std::string note;
        dialog::headless::queueScript([&](Window& w) { note = dialog::text(w, easymode::kPreviewText); });
        testing::internal::CaptureStdout();
        easymode::runEasyMode(set, {}, easyModeConsole());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(note, language == catalogue::Language::english
                            ? "No archive could be opened, so the tree is empty.\r\nExit and start again with an "
                              "archive to open.\r\nFor example: varnol -E data.grf"
                            : "開けたアーカイブがないので、ツリーは空です。\r\n終了して、アーカイブを指定して起動し直してください。\r\n"
                              "例: varnol -E data.grf");
    }
}

}  // namespace varnol
