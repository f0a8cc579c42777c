// Dialog 101: the correspondence-file patch with its two file fields, the
// check and build buttons and the version radio buttons. Checking and
// building run the same code as the batch form; every message it has goes
// into the result field instead of the console.
//
// The file choosers never change the process's current directory; instead
// the dialog keeps its own folder, which starts as the current directory and
// follows each file chosen with "参照". Relative names, the local files of
// the pairs and "update.gpf" are all taken in that folder.
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/correspondence_patch.h"
#include "gui/dialog.h"
#include "names/catalogue.h"
#include "names/shown_name.h"
#include "names/window_texts.h"
#include "platform/file_system.h"
#include "app/correspondence_dialog_controls.h"

namespace varnol {

namespace {

using namespace correspondence_controls;
constexpr char kBrowseTitle[] = "対応ファイル";

struct CorrespondenceDialog {
    std::string folder;
};

// A console line ends with "\n"; the result field's lines end with "\r\n".
std::string fieldLine(const std::string& line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\n' && (i == 0 || line[i - 1] != '\r')) text.push_back('\r');
        text.push_back(line[i]);
    }
    return text;
}

// The checker's and the archive writer's messages in the language of the
// window: each known form of line is shown through the catalogue with its
// values; others as they are. The first form that matches is taken.
struct MessageForm {
    const char* console;   // the console line's pattern, its values as groups
    const char* japanese;  // the window's text, the values as {1}, {2}, ...
};

const MessageForm kMessageForms[] = {
    {"Can't open\r\n  (.*)\r\n", "開けません\r\n  {1}\r\n"},
    {"can not create (.*)\\.\n", "{1} を作れません。\n"},
    {"can not read (.*): (.*)\\. not added\\.\n", "{1} を読めないので追加しません（{2}）。\n"},
    {"can not read (.*): (.*)\\. it will not be added\\.\n", "{1} を読めないので追加されません（{2}）。\n"},
    {"can not read (.*)\\. not added\\.\n", "{1} を読めないので追加しません。\n"},
    {"(.*) is not complete\\.\n", "{1} は完全ではありません。\n"},
    {"(.*) line ([0-9]+) is longer than ([0-9]+) characters\\. skipped\\.\n",
     "{1} の {2} 行目は {3} 文字を超えるので飛ばします。\n"},
    {"(.*) line ([0-9]+): the text after the TAB is longer than ([0-9]+) bytes\\. skipped\\.\n",
     "{1} の {2} 行目はタブの後が {3} バイトを超えるので飛ばします。\n"},
    // The writer's, as it writes update.gpf.
    {"can not write (.*)\\.\n", "{1} を書けません。\n"},
    {"can not compress the index of (.*)\\.\n", "{1} の索引を圧縮できません。\n"},
    {"can not compress (.*)\\.\n", "{1} を圧縮できません。\n"},
    {"can not add (.*): (.*) would grow beyond 4 GiB\\.\n", "{2} が 4 GiB を超えるので {1} を追加できません。\n"},
    {"WARNING: Filename (.*) is long\\. Change ENTRY_FILENAME_LEN\n", "警告: ファイル名 {1} は長いので短くして格納します。\n"},
};

std::string shownMessage(const std::string& line) {
    for (const MessageForm& form : kMessageForms) {
        std::smatch values;
        if (!std::regex_match(line, values, std::regex(form.console))) continue;
        std::vector<std::string> shown;
        for (size_t i = 1; i < values.size(); ++i) shown.push_back(values[i].str());
        return catalogue::windowTextWith(form.japanese, shown);
    }
    return line;
}

void browseForFile(CorrespondenceDialog& state, dialog::Window& window, int field) {
    std::string path = state.folder;  // the chooser starts where the last one left off
    if (!dialog::chooseOpenFile(&window, catalogue::windowText(kBrowseTitle), path)) return;
    dialog::setText(window, field, path);
    const std::string folder = platform::folderOfPath(path);
    if (!folder.empty()) state.folder = folder;
}

// Entry names are EUC-KR; the field shows UTF-8 (bytes that do not convert
// as %XX).
std::string shownInField(const char* eucKr) { return names::displayText(eucKr); }

void checkInDialog(CorrespondenceDialog& state, dialog::Window& window, bool build) {
    const std::string taio = dialog::text(window, kTaioField);
    const std::string list = dialog::text(window, kListField);
    const uint16_t version = dialog::isChecked(window, kVersion1Radio) ? 0x103 : 0x200;
    std::string messages;
    std::vector<PatchPair> pairs;
    checkCorrespondence(
        taio.c_str(), list.c_str(), version, build, [&](const std::string& line) { messages += fieldLine(shownMessage(line)); },
        state.folder, &pairs, shownInField);
    std::string result;
    for (const PatchPair& pair : pairs) {
        result += pair.filePath;
        result += "\r\n -> ";
        result += shownInField(pair.entryName);
        result += "\r\n";
    }
    dialog::setText(window, kResultField, result + messages);
}

}  // namespace

int runCorrespondenceDialog() {
    std::string reason;
    if (!dialog::windowsAvailable(reason)) {
        std::printf("The correspondence-file dialog (-9 without -l and -T) needs a display: %s.\n", reason.c_str());
        return 1;
    }
    CorrespondenceDialog state{platform::currentDirectory()};
    dialog::setStockTexts(catalogue::stockTexts());
    const std::unique_ptr<catalogue::LocalDialog> local = catalogue::localDialog(dialog::kDialog101);
    const int result = dialog::runModal(
        local->dialog, [&state](dialog::Window& window, const dialog::Event& event) {
            switch (event.kind) {
            case dialog::EventKind::init:
                dialog::checkRadioButton(window, kVersion1Radio, kVersion2Radio, kVersion1Radio);
                return false;
            case dialog::EventKind::command:
                switch (event.control) {
                case kTaioBrowse: browseForFile(state, window, kTaioField); return true;
                case kListBrowse: browseForFile(state, window, kListField); return true;
                case kCheckButton: checkInDialog(state, window, false); return true;
                case kBuildButton: checkInDialog(state, window, true); return true;
                case kCloseButton: dialog::endDialog(window, dialog::kCloseResult); return true;
                default: return false;
                }
            case dialog::EventKind::close:
                dialog::endDialog(window, dialog::kCloseResult);
                return true;
            default:
                return false;
            }
        });
    if (result == dialog::kNotShown) {
        std::printf("The correspondence-file dialog could not open its window.\n");
        return 1;
    }
    return 0;
}

}  // namespace varnol
