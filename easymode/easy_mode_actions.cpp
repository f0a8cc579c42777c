// The buttons of Easy mode. Files and folders take the labels that the tree
// shows; the archives are read by the raw entry names. Nothing here changes
// the process's current directory: paths are built under the chosen folder.
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "easymode/easy_mode.h"
#include "extraction/entry_path.h"
#include "names/catalogue.h"
#include "names/window_texts.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace varnol::easymode {
namespace {

// Texts of the windows, shown in the user's language (catalogue::windowText).
constexpr char kChooseFolderTitle[] = "出力フォルダを選んでください。";
constexpr char kSourceTitle[] = "パッチにするファイル";
constexpr char kPatchTitle[] = "セーブファイル名の設定";
constexpr char kNotAFile[] = "ツリーから対象ファイルを選んでください。\r(ディレクトリはダメ)";
constexpr char kNothingSelected[] = "ツリーから対象を選んでください。";
constexpr char kExtractingTitle[] = "解凍中...";
constexpr char kCancelCaption[] = "キャンセル";

using catalogue::windowText;

// The selected node, or -1 after telling the user that nothing is selected.
int32_t selectedNode(const EasyMode& state) {
    // A negative node means that the selection matches nothing in the tree, as at the start of a
    // run or after a search has remade the items.
    const int32_t node = findNodeOf(state.tree, state.selectedItem);
    if (node < 0) dialog::messageBox(nullptr, windowText(kNothingSelected), dialog::MessageIcon::error);
    return node;
}

// The selected file node, or -1 after telling the user why there is none.
int32_t selectedFileNode(const EasyMode& state) {
    const int32_t node = selectedNode(state);
    // The sign is tested first because -1 would index outside nodes. For -1 selectedNode has
    // already shown its message, so no second one appears.
    if (node >= 0 && isDirectoryNode(state.tree.nodes[node])) {
        dialog::messageBox(nullptr, windowText(kNotAFile), dialog::MessageIcon::error);
        return -1;
    }
    return node;
}

// A file or folder that could not be made, and why.
void tellNotMade(const EasyMode& state, NoticeKind kind, const std::string& path, const std::string& why) {
    tell(state.console, {.kind = kind, .path = path.c_str(), .detail = why.c_str()});
}

// A label names a file or folder inside the chosen folder only when it is one
// safe component as it is (extraction/entry_path.h); any other is refused.
bool refuseUnsafe(const EasyMode& state, int32_t node) {
    const std::string label = labelOf(state.tree, node);
    if (isSingleSafeComponent(label)) return false;
    const std::string entryName = entryPathOf(state.tree, node);
    tell(state.console, {.kind = NoticeKind::unsafeName, .entry = entryName.c_str(), .path = label.c_str()});
    return true;
}

// How far an extraction has come, for its progress bar; Cancel stops it
// between two files.
struct Extraction {
    dialog::Window& window;
    uint64_t done = 0;
    uint64_t total = 0;
    bool cancelled = false;
    uint64_t written = 0;       // files written
    uint64_t failed = 0;        // files or folders that could not be made
    std::string firstFailure;   // the first of them and why
};

void noteFailure(Extraction& extraction, const std::string& what) {
    if (extraction.failed++ == 0) extraction.firstFailure = what;
}

void extractFileNode(EasyMode& state, int32_t node, const std::string& folder, Extraction& extraction) {
    const std::string entryName = entryPathOf(state.tree, node);
    tell(state.console, {.kind = NoticeKind::extracting, .entry = entryName.c_str()});
    if (refuseUnsafe(state, node)) {
        noteFailure(extraction, labelOf(state.tree, node) + ": " + windowText("ファイル名にできない名前です。"));
        return;
    }
    if (!state.archives.readEntry(entryName.c_str())) {
        tell(state.console, {.kind = NoticeKind::readFailed, .entry = entryName.c_str()});
        noteFailure(extraction, labelOf(state.tree, node) + ": " + windowText("読めませんでした。"));
        return;
    }
    const std::string path = platform::joinPath(folder, labelOf(state.tree, node));
    int error = 0;
    switch (platform::writeWholeFile(path, true, state.archives.entryData(), state.archives.entryDataLength(), error)) {
    case platform::WholeFileWrite::written:
        ++extraction.written;
        break;
    case platform::WholeFileWrite::notCreated:
        tellNotMade(state, NoticeKind::createFailed, path, platform::errorText(error));
        noteFailure(extraction, path + ": " + platform::errorText(error));
        break;
    case platform::WholeFileWrite::notWritten:
        tellNotMade(state, NoticeKind::writeFailed, path, platform::errorText(error));
        noteFailure(extraction, path + ": " + platform::errorText(error));
        break;
    }
}

// Counts the files in the whole subtree for the progress total. Folders add only what they hold:
// two files beside a folder of three give 5, and an empty folder gives 0.
uint64_t filesBelow(const EntryTree& tree, int32_t node) {
    uint64_t files = 0;
    for (int32_t child = tree.nodes[node].firstChild; child >= 0; child = tree.nodes[child].nextSibling) {
        files += isDirectoryNode(tree.nodes[child]) ? filesBelow(tree, child) : 1;
    }
    return files;
}

void extractDirectoryNode(EasyMode& state, int32_t node, const std::string& folder, Extraction& extraction) {
    if (refuseUnsafe(state, node)) {
        noteFailure(extraction, labelOf(state.tree, node) + ": " + windowText("フォルダ名にできない名前です。"));
        return;
    }
    const std::string path = platform::joinPath(folder, labelOf(state.tree, node));
    if (!platform::makeRealDirectory(path)) {
        const std::string why = platform::lastErrorText();
        tellNotMade(state, NoticeKind::folderFailed, path, why);
        noteFailure(extraction, path + ": " + why);
        return;
    }
    for (int32_t child = state.tree.nodes[node].firstChild; child >= 0 && !extraction.cancelled;
         child = state.tree.nodes[child].nextSibling) {
        if (isDirectoryNode(state.tree.nodes[child])) {
            extractDirectoryNode(state, child, path, extraction);
        } else {
            extractFileNode(state, child, path, extraction);
            ++extraction.done;
            extraction.cancelled = dialog::progressStep(&extraction.window, extraction.done, extraction.total);
        }
    }
}

// Why the desktop did not open a file, in the words of the windows.
std::string desktopFailureText(const platform::DesktopOpenResult& result) {
    using catalogue::windowTextWith;
    using platform::DesktopOpenFailure;
    const std::vector<std::string>& values = result.values;
    switch (result.failure) {
    case DesktopOpenFailure::none: return std::string();
    case DesktopOpenFailure::notStarted: return windowTextWith("{1} を起動できません（{2}）。", values);
    case DesktopOpenFailure::openerFailed: return windowTextWith("{1} が失敗しました（終了コード {2}）。", values);
    case DesktopOpenFailure::openerKilled: return windowTextWith("{1} がシグナル {2} で終了しました。", values);
    case DesktopOpenFailure::noApplication: return windowText("この種類のファイルを開くアプリケーションがありません。");
    case DesktopOpenFailure::applicationFailed: return windowText("アプリケーションがファイルを開けませんでした。");
    case DesktopOpenFailure::fileNotFound: return windowText("ファイルが見つかりません。");
    case DesktopOpenFailure::accessDenied: return windowText("アクセスが拒否されました。");
    case DesktopOpenFailure::incompleteAssociation: return windowText("この種類のファイルの関連付けが不完全です。");
    case DesktopOpenFailure::outOfResources: return windowText("メモリまたはリソースが足りません。");
    case DesktopOpenFailure::invalidName: return windowText("ファイル名が正しくありません。");
    case DesktopOpenFailure::shellError: return windowTextWith("シェルがエラー {1} を返しました。", values);
    }
    return std::string();
}

// Only text is lowered, so ending must be given in lower case: "ICON.BMP" matches "bmp", but
// nothing with capitals would match "BMP". Only the ASCII letters A to Z are folded.
bool endsWithIgnoringCase(const std::string& text, const char* ending) {
    const std::string tail(ending);
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

}  // namespace

// In lower case, as endsWithIgnoringCase needs. endEasyMode goes through the same list to delete
// the temporary files, so an extension added here is cleaned up as well; the array's size is also
// declared in the header.
const char* const kViewableExtensions[7] = {"bmp", "txt", "wav", "tga", "xml", "spr", "jpg"};

std::string temporaryName(const char* extension) { return std::string("varnol_temp.") + extension; }

// The folder Easy mode's last chooser left off in, for the whole run: the
// next chooser starts there (empty: the current directory).
namespace {
// Returns a reference to the one string, so callers both read the folder and assign to it.
std::string& chooserFolder() {
    static std::string folder;
    return folder;
}
}  // namespace

namespace {

// How the extraction went, in the window: how many files went where, and
// what could not be made and why.
void showExtractionOutcome(const Extraction& extraction, const std::string& folder) {
    std::string text = catalogue::windowTextWith("{1} 個のファイルを解凍しました。", {std::to_string(extraction.written)}) +
                       "\r" + folder;
    if (extraction.cancelled) text += "\r" + windowText("途中で中止しました。");
    if (extraction.failed > 0) {
        text += "\r" + catalogue::windowTextWith("{1} 個は解凍できませんでした。最初のもの:", {std::to_string(extraction.failed)}) +
                "\r" + extraction.firstFailure;
    }
    dialog::messageBox(&extraction.window, text,
                       extraction.failed > 0 ? dialog::MessageIcon::warning : dialog::MessageIcon::information);
}

}  // namespace

void extractSelection(EasyMode& state, dialog::Window& window) {
    const int32_t node = selectedNode(state);
    if (node < 0) return;
    std::string folder = chooserFolder();
    if (!dialog::chooseFolder(&window, windowText(kChooseFolderTitle), folder)) return;
    if (!platform::isDirectory(folder)) {
        // A typed name that is no folder: say so rather than make one somewhere.
        dialog::messageBox(&window, windowText("そのフォルダはありません。") + "\r" + folder, dialog::MessageIcon::error);
        return;
    }
    chooserFolder() = folder;
    Extraction extraction{window, 0, filesBelow(state.tree, node), false, 0, 0, {}};
    if (isDirectoryNode(state.tree.nodes[node])) {
        dialog::progressBegin(&window, windowText(kExtractingTitle), windowText(kCancelCaption));
        extractDirectoryNode(state, node, folder, extraction);
        dialog::progressEnd(&window);
    } else {
        extractFileNode(state, node, folder, extraction);
    }
    showExtractionOutcome(extraction, folder);
}

void makePatchFromSelection(EasyMode& state, dialog::Window& window, uint16_t version) {
    const int32_t node = selectedFileNode(state);
    if (node < 0) return;
    std::string source = chooserFolder();
    if (!dialog::chooseOpenFile(&window, windowText(kSourceTitle), source)) return;
    chooserFolder() = platform::folderOfPath(source);
    std::string patch = chooserFolder();
    if (!dialog::chooseSaveFile(&window, windowText(kPatchTitle), patch)) return;
    chooserFolder() = platform::folderOfPath(patch);

    // The source is read whole before the patch file is touched, so a source
    // that cannot be read leaves nothing behind (and may even be the patch's
    // own name).
    std::string contents;
    if (!platform::readWholeFile(source, contents) || contents.size() > UINT32_MAX) {
        dialog::messageBox(&window, windowText("ファイルを読めませんでした。") + "\r" + source, dialog::MessageIcon::error);
        return;
    }
    if (!state.archives.createArchive(patch.c_str(), version)) {
        dialog::messageBox(&window, windowText("パッチファイルを作れませんでした。") + "\r" + patch, dialog::MessageIcon::error);
        return;
    }
    const std::string entryName = entryPathOf(state.tree, node);
    const bool added = state.archives.addFile(entryName.c_str(), reinterpret_cast<const uint8_t*>(contents.data()),
                                              static_cast<uint32_t>(contents.size()));
    // The patch takes its name only when it is complete: after a failure
    // the name holds what it held before.
    const bool finished = state.archives.finishArchive();
    if (!added || !finished) {
        dialog::messageBox(&window, windowText("パッチファイルを書けませんでした。") + "\r" + patch, dialog::MessageIcon::error);
    }
}

void openSelection(EasyMode& state, dialog::Window& window) {
    const int32_t node = selectedFileNode(state);
    if (node < 0) return;
    const std::string entryName = entryPathOf(state.tree, node);
    for (const char* extension : kViewableExtensions) {
        if (!endsWithIgnoringCase(entryName, extension)) continue;
        const std::string path = platform::joinPath(state.workDirectory, temporaryName(extension));
        if (!state.archives.readEntry(entryName.c_str())) {
            dialog::messageBox(&window, windowText("読めませんでした。") + "\r" + labelOf(state.tree, node),
                               dialog::MessageIcon::error);
            return;
        }
        int error = 0;
        if (platform::writeWholeFile(path, true, state.archives.entryData(), state.archives.entryDataLength(),
                                     error) != platform::WholeFileWrite::written) {
            dialog::messageBox(&window, windowText("一時ファイルを作れませんでした。") + "\r" + path + "\r" + platform::errorText(error),
                               dialog::MessageIcon::error);
            return;
        }
        const platform::DesktopOpenResult opened = dialog::openWithDesktop(path);
        if (!opened.opened()) {
            dialog::messageBox(&window, windowText("開けませんでした。") + "\r" + desktopFailureText(opened),
                               dialog::MessageIcon::error);
        }
        return;  // only the last three bytes count, so no other extension matches
    }
    // Other kinds are not handed to the desktop: say so, and where to look.
    dialog::messageBox(&window,
                       windowText("この種類のファイルは開けません。\r右のプレビューで見られます。") + "\r" +
                           labelOf(state.tree, node),
                       dialog::MessageIcon::information);
}

// The single way out of the dialog, for the buttons and for closing the window. The preview is
// closed before endDialog because it still needs the window for its timer, controls and GL
// context.
void endEasyMode(EasyMode& state, dialog::Window& window, int result) {
    state.tree = EntryTree();
    state.search = TreeSearchIndex();
    closePreview(state.preview, window);
    dialog::endDialog(window, result);
    // openSelection leaves its files in place for the application that reads them, so they are
    // removed only here. All seven names are tried, whichever were used.
    for (const char* extension : kViewableExtensions) {
        platform::removeFile(platform::joinPath(state.workDirectory, temporaryName(extension)));
    }
}

}  // namespace varnol::easymode
