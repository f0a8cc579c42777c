// The buttons of Easy mode. Files and folders take the labels that the tree
// shows; the archives are read by the raw entry names. Nothing here changes
// the process's current directory: paths are built under the chosen folder.
#include <cstdio>
#include <string>

#include "archive/archive_set.h"
#include "common/catalogue.h"
#include "easymode/easy_mode.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace easymode {
namespace {

// Texts of the windows, shown in the user's language (catalogue::windowText).
constexpr char kChooseFolderTitle[] = "出力フォルダを選んでください。";
constexpr char kSourceTitle[] = "パッチにするファイル";
constexpr char kPatchTitle[] = "セーブファイル名の設定";
constexpr char kNotAFile[] = "ツリーから対象ファイルを選んでください。\r(ディレクトリはダメ)";
constexpr char kNothingSelected[] = "ツリーから対象を選んでください。";

using catalogue::windowText;

// The selected node, or -1 after telling the user that nothing is selected.
int32_t selectedNode(const EasyMode& state) {
    const int32_t node = findNodeOf(state.tree, state.selectedItem);
    if (node < 0) dialog::messageBox(nullptr, windowText(kNothingSelected), dialog::MessageIcon::error);
    return node;
}

// The selected file node, or -1 after telling the user why there is none.
int32_t selectedFileNode(const EasyMode& state) {
    const int32_t node = selectedNode(state);
    if (node >= 0 && isDirectoryNode(state.tree.nodes[node])) {
        dialog::messageBox(nullptr, windowText(kNotAFile), dialog::MessageIcon::error);
        return -1;
    }
    return node;
}

bool refuseUnsafe(const EasyMode& state, int32_t node) {
    const std::string label = labelOf(state.tree, node);
    if (isSafeName(label)) return false;
    std::printf("%s is not extracted: \"%s\" is not a name inside the chosen folder.\n",
                entryPathOf(state.tree, node).c_str(), label.c_str());
    return true;
}

void extractFileNode(EasyMode& state, int32_t node, const std::string& folder) {
    const std::string entryName = entryPathOf(state.tree, node);
    std::printf("Now Extract %s\n", entryName.c_str());
    if (refuseUnsafe(state, node)) return;
    if (!state.archives.readEntry(entryName.c_str())) {
        std::printf("can not read %s. not extracted.\n", entryName.c_str());
        return;
    }
    const std::string path = platform::joinPath(folder, labelOf(state.tree, node));
    int error = 0;
    switch (platform::writeWholeFile(path, true, state.archives.entryData(), state.archives.entryDataLength(), error)) {
    case platform::WholeFileWrite::written:
        break;
    case platform::WholeFileWrite::notCreated:
        std::printf("can not create %s: %s\n", path.c_str(), platform::errorText(error).c_str());
        break;
    case platform::WholeFileWrite::notWritten:
        std::printf("can not write %s: %s\n", path.c_str(), platform::errorText(error).c_str());
        break;
    }
}

void extractDirectoryNode(EasyMode& state, int32_t node, const std::string& folder) {
    if (refuseUnsafe(state, node)) return;
    const std::string path = platform::joinPath(folder, labelOf(state.tree, node));
    if (!platform::makeRealDirectory(path)) {
        std::printf("can not create folder %s: %s\n", path.c_str(), platform::lastErrorText().c_str());
        return;
    }
    for (int32_t child = state.tree.nodes[node].firstChild; child >= 0; child = state.tree.nodes[child].nextSibling) {
        if (isDirectoryNode(state.tree.nodes[child])) {
            extractDirectoryNode(state, child, path);
        } else {
            extractFileNode(state, child, path);
        }
    }
}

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

const char* const kViewableExtensions[7] = {"bmp", "txt", "wav", "tga", "xml", "spr", "jpg"};

std::string temporaryName(const char* extension) { return std::string("varnol_temp.") + extension; }

bool isSafeName(const std::string& label) {
    return !label.empty() && label != "." && label != ".." && label.find('/') == std::string::npos &&
           label.find('\\') == std::string::npos;
}

void extractSelection(EasyMode& state, dialog::Window& window) {
    const int32_t node = selectedNode(state);
    if (node < 0) return;
    std::string folder;
    if (!dialog::chooseFolder(&window, windowText(kChooseFolderTitle), folder)) return;
    if (isDirectoryNode(state.tree.nodes[node])) {
        extractDirectoryNode(state, node, folder);
    } else {
        extractFileNode(state, node, folder);
    }
    std::fflush(stdout);
}

void makePatchFromSelection(EasyMode& state, dialog::Window& window, uint16_t version) {
    const int32_t node = selectedFileNode(state);
    if (node < 0) return;
    std::string source;
    std::string patch;
    if (!dialog::chooseOpenFile(&window, windowText(kSourceTitle), source)) return;
    if (!dialog::chooseSaveFile(&window, windowText(kPatchTitle), patch)) return;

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
    const bool finished = state.archives.finishArchive();
    if (!added || !finished) {
        platform::removeRegularFile(patch);
        dialog::messageBox(&window, windowText("パッチファイルを書けませんでした。") + "\r" + patch, dialog::MessageIcon::error);
    }
    std::fflush(stdout);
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
        std::string reason;
        if (!dialog::openWithDesktop(path, reason)) {
            dialog::messageBox(&window, windowText("開けませんでした。") + "\r" + reason, dialog::MessageIcon::error);
        }
        return;  // only the last three bytes count, so no other extension matches
    }
}

void endEasyMode(EasyMode& state, dialog::Window& window, int result) {
    state.tree = EntryTree();
    dialog::endDialog(window, result);
    for (const char* extension : kViewableExtensions) {
        platform::removeFile(platform::joinPath(state.workDirectory, temporaryName(extension)));
    }
}

}  // namespace easymode
