// The Easy mode dialog (template 103) and its procedure.
#include <cstdio>

#include "archive/archive_set.h"
#include "common/window_texts.h"
#include "easymode/easy_mode.h"
#include "platform/file_system.h"
#include "resources/dialog_template.h"

namespace easymode {
namespace {

constexpr int kCloseButton = 8;
constexpr int kTree = 1044;
constexpr int kExtractButton = 1039;
constexpr int kPatch1Button = 1046;
constexpr int kPatch2Button = 1047;
constexpr int kViewerButton = 1048;
constexpr int kOpenButton = 1049;

}  // namespace

dialog::Procedure easyModeProcedure(EasyMode& state) {
    return [&state](dialog::Window& window, const dialog::Event& event) {
        switch (event.kind) {
        case dialog::EventKind::init:
            buildEntryTree(state.tree, state.archives, state.filter, window, kTree);
            std::fflush(stdout);
            return false;
        case dialog::EventKind::notify:
            if (event.control == kTree && event.notification == dialog::Notification::treeSelectionChanged) {
                state.selectedItem = event.item;
            }
            return true;
        case dialog::EventKind::command:
            switch (event.control) {
            case kCloseButton: endEasyMode(state, window, dialog::kCloseResult); return true;
            case kExtractButton: extractSelection(state, window); return true;
            case kPatch1Button: makePatchFromSelection(state, window, 0x102); return true;
            case kPatch2Button: makePatchFromSelection(state, window, 0x200); return true;
            case kViewerButton: endEasyMode(state, window, kViewerButton); return true;
            case kOpenButton: openSelection(state, window); return true;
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

int runEasyMode(ArchiveSet& archives, const TreeFilter& filter) {
    std::string reason;
    if (!dialog::windowsAvailable(reason)) {
        std::printf("Easy mode (-E) needs a display: %s.\n", reason.c_str());
        return kNotShown;
    }
    EasyMode state{archives, filter, EntryTree(), dialog::kNoTreeItem, platform::currentDirectory()};
    std::printf("Now initializing...\n");
    std::fflush(stdout);
    const int result = dialog::runModal(catalogue::localDialog(103)->dialog, easyModeProcedure(state));
    if (result == dialog::kNotShown) {
        std::printf("Easy mode (-E) could not open its window.\n");
        return kNotShown;
    }
    return result == dialog::kCloseResult ? kEnd : kToViewer;
}

}  // namespace easymode
