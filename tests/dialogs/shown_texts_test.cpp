// Every text that the windows show comes from the catalogue in both
// languages: the dialogs are played over the sample archive, in Japanese and
// in English windows, and every caption, list item, field, message, chooser
// title, progress text and button text of the toolkit's own windows is
// collected. English windows show no Japanese; Japanese windows show none of
// the English texts of the windows' catalogue.
#include <fstream>
#include <regex>
#include <set>

#include "app/commands.h"
#include "app/easy_mode_console.h"
#include "dialog_fixture.h"
#include "easymode/easy_mode.h"
#include "easymode/easy_mode_controls.h"
#include "names/window_texts.h"
#include "viewer/viewer_dialog.h"

namespace varnol {

using namespace dialogtest;
using catalogue::Language;
using dialog::Window;
namespace headless = dialog::headless;

namespace {

// Texts that are the same in both languages.
const std::set<std::string> kSameInBothLanguages = {"PC", "Mob", "NPC", "01xx", "02xx", "OK"};

bool hasJapanese(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0xE3 && byte <= 0xE9) || byte == 0xEF) return true;
    }
    return false;
}

// The English texts of the windows, as the catalogue's sources give them:
// each translation up to its first value mark, when a word of some length
// is left.
std::vector<std::string> englishWindowTexts() {
    std::ifstream po(VARNOL_SOURCE_DIR "/resources/locale/en/windows.po");
    std::vector<std::string> texts;
    const std::regex translation("^msgstr \"(.*)\"$");
    std::string line;
    while (std::getline(po, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, translation)) continue;
        std::string text = match[1].str();
        text = text.substr(0, text.find('{'));
        text = text.substr(0, text.find('\\'));
        while (!text.empty() && (text.back() == ' ' || text.back() == '(')) text.pop_back();
        if (text.size() >= 4 && kSameInBothLanguages.count(text) == 0) texts.push_back(text);
    }
    return texts;
}

// Every text of the dialog's controls (list items too) and its caption.
void collectControls(Window& w, std::vector<std::string>& shown) {
    const dialog::DialogTemplate& shownTemplate = headless::shownTemplate(w);
    shown.push_back(shownTemplate.caption);
    for (const dialog::ControlTemplate& control : shownTemplate.controls) {
        if (control.id < 0) {
            shown.push_back(control.text);
            continue;
        }
        shown.push_back(dialog::text(w, control.id));
        for (int i = 0; i < dialog::comboCount(w, control.id); ++i) shown.push_back(dialog::comboItemText(w, control.id, i));
    }
}

class ShownTexts : public DialogTest {
protected:
    // What the windows show in one language.
    std::vector<std::string> playEveryWindow(Language language) {
        useBuiltCatalogue(language);
        headless::reset();
        std::vector<std::string> shown;
        ArchiveSet archives;
        archives.openArchive(VARNOL_SOURCE_DIR "/examples/sample.grf");

        using namespace viewer_controls;
        headless::queueScript([&](Window& w) {
            collectControls(w, shown);
            for (int button : {kFemaleButton, kMaleButton, kKindMob, kKindNpc}) {
                headless::click(w, button);
                collectControls(w, shown);
            }
            headless::click(w, kClose);
        });
        testing::internal::CaptureStdout();
        runViewerCommand(archives);

        headless::queueScript([&](Window& w) {
            collectControls(w, shown);
            const dialog::TreeItem root = itemAt(w, easy_mode_controls::kTree, {"data"});
            previewEveryFile(w, root, shown);
            headless::selectTreeItem(w, easy_mode_controls::kTree, root);
            headless::click(w, easy_mode_controls::kPatch1Button);  // a folder: refused with a message
            headless::click(w, easy_mode_controls::kExtractButton);  // the chooser is cancelled
            headless::click(w, easy_mode_controls::kCloseButton);
        });
        easymode::runEasyMode(archives, {}, easyModeConsole());

        headless::queueScript([&](Window& w) {
            collectControls(w, shown);
            dialog::setText(w, 1003, "missing.txt");
            dialog::setText(w, 1007, "missing.txt");
            headless::click(w, 1005);
            collectControls(w, shown);
        });
        runCorrespondenceDialog();
        testing::internal::GetCapturedStdout();

        for (const auto& message : headless::shownMessages()) shown.push_back(message.text);
        for (const auto& request : headless::chooserRequests()) shown.push_back(request.title);
        for (const auto& progress : headless::shownProgress()) {
            shown.push_back(progress.title);
            shown.push_back(progress.cancelText);
        }
        const dialog::StockTexts& stock = dialog::stockTexts();
        for (const std::string* text :
             {&stock.ok, &stock.cancel, &stock.yes, &stock.no, &stock.close, &stock.fileName, &stock.show,
              &stock.allFiles, &stock.customFilter, &stock.favorites, &stock.addFavorite, &stock.manageFavorites,
              &stock.fileSystems, &stock.newFolder, &stock.newFolderTooltip, &stock.preview, &stock.save,
              &stock.showHidden, &stock.existingFile}) {
            EXPECT_FALSE(text->empty());
            shown.push_back(*text);
        }
        return shown;
    }

    // Selects every file below item; the preview of each that is not a text
    // (whose words are the archive's) is collected.
    void previewEveryFile(Window& w, dialog::TreeItem item, std::vector<std::string>& shown) {
        const std::vector<dialog::TreeItem> children = headless::treeChildren(w, easy_mode_controls::kTree, item);
        if (children.empty()) {
            headless::selectTreeItem(w, easy_mode_controls::kTree, item);
            const std::string label = headless::treeLabel(w, easy_mode_controls::kTree, item);
            if (label.size() < 4 || label.substr(label.size() - 4) != ".txt") {
                shown.push_back(dialog::text(w, easymode::kPreviewText));
            }
            shown.push_back(dialog::text(w, easymode::kPreviewPlay));
            ++previewed_;
        }
        for (const dialog::TreeItem child : children) previewEveryFile(w, child, shown);
    }

    int previewed_ = 0;
};

}  // namespace

TEST_F(ShownTexts, EnglishWindowsShowNoJapanese) {
    const std::vector<std::string> shown = playEveryWindow(Language::english);
    EXPECT_GT(previewed_, 3);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "nothing"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Reset View"), shown.end());
    for (const std::string& text : shown) EXPECT_FALSE(hasJapanese(text)) << text;
}

TEST_F(ShownTexts, JapaneseWindowsShowNoEnglishTextOfTheCatalogue) {
    const std::vector<std::string> english = englishWindowTexts();
    ASSERT_GT(english.size(), 20u);
    const std::vector<std::string> shown = playEveryWindow(Language::japanese);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "なし"), shown.end());
    for (const std::string& text : shown) {
        for (const std::string& phrase : english) EXPECT_EQ(text.find(phrase), std::string::npos) << phrase << " in " << text;
    }
}

// A text in a template or in the code without its English fails here before
// any window shows it.
TEST_F(ShownTexts, EveryWindowTextOfTheCodeHasItsEnglish) {
    useBuiltCatalogue(Language::english);
    const std::regex windowTextCall("windowText(?:With)?\\(\"([^\"]+)\"");
    for (const char* source :
         {"viewer/viewer_dialog.cpp", "easymode/easy_mode_actions.cpp", "easymode/easy_mode_preview.cpp", "easymode/easy_mode_dialog.cpp",
          "easymode/entry_tree.cpp", "preview/entry_preview.cpp", "names/window_texts.cpp",
          "app/correspondence_dialog.cpp"}) {
        std::ifstream file(std::string(VARNOL_SOURCE_DIR "/") + source);
        ASSERT_TRUE(file) << source;
        const std::string code((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator call(code.begin(), code.end(), windowTextCall), end; call != end; ++call) {
            std::string text = (*call)[1].str();
            // The literal's "\r" escapes break it into lines.
            for (size_t at = text.find("\\r"); at != std::string::npos; at = text.find("\\r", at)) text.replace(at, 2, "\r");
            bool found = false;
            const std::string shown = catalogue::windowText(text, &found);
            EXPECT_TRUE(found) << source << ": no English for \"" << text << "\"";
            EXPECT_FALSE(hasJapanese(shown)) << source << ": " << text;
        }
    }
}

}  // namespace varnol
