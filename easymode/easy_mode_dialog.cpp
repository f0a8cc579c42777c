// The Easy mode dialog (template 103) and its procedure.
#include "archive/archive_set.h"
#include "names/window_texts.h"
#include "names/catalogue.h"
#include "easymode/easy_mode.h"
#include "platform/file_system.h"
#include "easymode/easy_mode_controls.h"

namespace varnol::easymode {
namespace {

using namespace easy_mode_controls;

constexpr char kNoArchiveNote[] =
    "開けたアーカイブがないので、ツリーは空です。\r"
    "終了して、アーカイブを指定して起動し直してください。\r"
    "例: varnol -E data.grf";

// The entry name of the selected node, or empty when it is no file.
std::string selectedEntryName(const EasyMode& state) {
    const int32_t node = findNodeOf(state.tree, state.selectedItem);
    // Node 0 is refused here together with the negative answer for an item that matches no node.
    if (node <= 0 || isDirectoryNode(state.tree.nodes[node])) return {};
    return entryPathOf(state.tree, node);
}

// Narrows the tree to the typed text; a text that no file holds says so
// where the preview's text goes.
void showSearch(EasyMode& state, dialog::Window& window) {
    const std::string typed = dialog::text(window, kSearchField);
    const size_t shown = showMatches(state.tree, state.search, typed, window, kTree);
    state.selectedItem = dialog::kNoTreeItem;  // the items were made anew
    showPreview(state.preview, state.archives, std::string(), window);
    // This comes after showPreview, which works on the same pane and could otherwise replace the
    // message. An empty field is not reported, even when the tree itself has nothing to show.
    if (shown == 0 && !typed.empty()) {
        dialog::setText(window, kPreviewText, catalogue::windowTextWith("「{1}」を含むファイルはありません。", {typed}));
    }
}

}  // namespace

// The returned procedure holds state by reference, so state must outlive the dialog; runEasyMode
// keeps it as a local across runModal. In the branches below, true is returned for events dealt
// with here and false for those left alone, except that init returns false after its work and
// notify returns true for every control.
dialog::Procedure easyModeProcedure(EasyMode& state) {
    return [&state](dialog::Window& window, const dialog::Event& event) {
        switch (event.kind) {
        case dialog::EventKind::init:
            // The order matters: the search index is made from the finished tree, and the note
            // about missing archives is written only once the preview pane has been opened.
            buildEntryTree(state.tree, state.archives, state.filter, window, kTree, state.console);
            buildSearchIndex(state.search, state.tree);
            openPreview(state.preview, window);
            if (state.archives.archiveCount() == 0) {
                // Say why the tree is empty and how to fill it.
                std::string note;
                // The note separates its lines with a lone '\r', as the message box texts do, but
                // this control is given "\r\n": "a\rb" becomes "a\r\nb".
                for (const char c : catalogue::windowText(kNoArchiveNote)) note += c == '\r' ? std::string("\r\n") : std::string(1, c);
                dialog::setText(window, kPreviewText, note);
            }
            return false;
        case dialog::EventKind::notify:
            if (event.control == kTree && event.notification == dialog::Notification::treeSelectionChanged) {
                // Stored first, because selectedEntryName looks the node up through
                // state.selectedItem. A folder gives an empty name, which showPreview receives as
                // it is.
                state.selectedItem = event.item;
                showPreview(state.preview, state.archives, selectedEntryName(state), window);
            }
            return true;
        case dialog::EventKind::timer:
            if (event.timer != kPreviewTimer) return false;
            advancePreview(state.preview, window);
            return true;
        case dialog::EventKind::paint:
            if (event.control != kPreviewPicture) return false;
            paintPreview(state.preview, window);
            return true;
        case dialog::EventKind::command:
            switch (event.control) {
            case kCloseButton: endEasyMode(state, window, dialog::kCloseResult); return true;
            case kExtractButton: extractSelection(state, window); return true;
            // The two patch buttons differ only in the version number that reaches createArchive.
            case kPatch1Button: makePatchFromSelection(state, window, 0x102); return true;
            case kPatch2Button: makePatchFromSelection(state, window, 0x200); return true;
            // The button's own id serves as the dialog's result; runEasyMode turns it into
            // kToViewer.
            case kViewerButton: endEasyMode(state, window, kViewerButton); return true;
            case kOpenButton: openSelection(state, window); return true;
            case kPreviewPlay: togglePreviewPlay(state.preview, window); return true;
            case kSearchField:
                // Other notifications of the field must not start a search, since each search
                // remakes the tree's items and drops the selection.
                if (event.notification != dialog::Notification::editChanged) return false;
                showSearch(state, window);
                return true;
            default: return false;
            }
        case dialog::EventKind::close:
            endEasyMode(state, window, dialog::kCloseResult);
            return true;
        default:
            return false;
        }
    };
}

int runEasyMode(ArchiveSet& archives, const TreeFilter& filter, const NoticeSink& console) {
    std::string reason;
    if (!dialog::windowsAvailable(reason)) {
        tell(console, {.kind = NoticeKind::noDisplay, .detail = reason.c_str()});
        return kNotShown;
    }
    // The values follow the order of EasyMode's fields, so a field added or moved there has to be
    // matched here.
    EasyMode state{archives, filter, EntryTree(), dialog::kNoTreeItem, platform::currentDirectory(), console, {}, {}};
    tell(console, {.kind = NoticeKind::starting});
    dialog::setStockTexts(catalogue::stockTexts());
    const int result = dialog::runModal(catalogue::localDialog(dialog::kDialog103)->dialog, easyModeProcedure(state));
    // dialog::kNotShown belongs to the dialog layer, and the plain kNotShown is this function's
    // own answer. The test must come before the last return, which takes every result other than
    // kCloseResult as a request for the viewer.
    if (result == dialog::kNotShown) {
        tell(console, {.kind = NoticeKind::notShown});
        return kNotShown;
    }
    return result == dialog::kCloseResult ? kEnd : kToViewer;
}

}  // namespace varnol::easymode
