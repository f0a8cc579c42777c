// Easy mode: a modal dialog with the tree of every entry of the opened
// archives and buttons to extract the selected node, build a one-entry patch
// under its name, open it with the desktop's application, or go on to the
// character viewer.
#pragma once

#include <string>

#include "easymode/easy_mode_notices.h"
#include "easymode/easy_mode_preview.h"
#include "easymode/entry_tree.h"
#include "easymode/tree_search.h"
#include "gui/dialog.h"

namespace varnol {

class ArchiveSet;

namespace easymode {

// runEasyMode's answers.
constexpr int kEnd = 0;          // the dialog was closed: the run ends
constexpr int kToViewer = 2;     // "キャラクタビューワへ": the viewer comes next
constexpr int kNotShown = -2;    // no window could be shown (reported on the console)

// Shows Easy mode over the archives (the filter is -m's). What it has to
// say goes to console.
int runEasyMode(ArchiveSet& archives, const TreeFilter& filter, const NoticeSink& console);

// One run of the dialog, for runEasyMode and for tests.
struct EasyMode {
    ArchiveSet& archives;
    TreeFilter filter;
    EntryTree tree;
    // The item the tree last reported as selected. Every run starts with
    // none, so a selection from an earlier run never matches a node.
    dialog::TreeItem selectedItem = dialog::kNoTreeItem;
    // Where the temporary files for "見る、聞く" are made and deleted: the
    // current directory when the dialog starts (the actions never change it).
    std::string workDirectory;
    // Where the notices go (extractions, refusals, the tree's progress);
    // none: they are dropped.
    NoticeSink console;
    // The search field's index over the full tree, and the preview pane.
    TreeSearchIndex search;
    PreviewPane preview;
};

// The dialog procedure of template 103 over that state.
dialog::Procedure easyModeProcedure(EasyMode& state);

// The temporary file names, "varnol_temp.<extension>", one per extension
// that "見る、聞く" opens.
extern const char* const kViewableExtensions[7];
std::string temporaryName(const char* extension);

// The actions of the buttons (the procedure calls them).
void extractSelection(EasyMode& state, dialog::Window& window);
void makePatchFromSelection(EasyMode& state, dialog::Window& window, uint16_t version);
void openSelection(EasyMode& state, dialog::Window& window);
void endEasyMode(EasyMode& state, dialog::Window& window, int result);

}  // namespace easymode

}  // namespace varnol
