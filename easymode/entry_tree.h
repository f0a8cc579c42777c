// Easy mode's entry tree: one node per placed file and per distinct
// directory below the root "data", built from the entry table in its order,
// and shown in the dialog's tree control at the same time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "easymode/easy_mode_notices.h"
#include "gui/dialog.h"

namespace varnol {

class ArchiveSet;

namespace easymode {

// A node's label (UTF-8, shown in the tree and given to what extraction
// writes) and raw name (the name component as the entry stores it, EUC-KR
// bytes) live in the tree's text pool; labelOf and rawNameOf read them.
struct TreeNode {
    int32_t parent = -1;  // -1 for the root
    dialog::TreeItem item = dialog::kNoTreeItem;
    uint32_t labelAt = 0;
    uint32_t rawNameAt = 0;
    uint16_t labelLength = 0;
    uint16_t rawNameLength = 0;
    int32_t firstChild = -1;
    int32_t lastChild = -1;  // to append in constant time
    int32_t nextSibling = -1;
};

struct EntryTree {
    std::vector<TreeNode> nodes;  // node 0 is the root "data"
    std::string text;             // every label and raw name, back to back
    char separator = '\\';        // the separator the names were split at
    // An open-addressing table over (parent, raw name): each slot holds a
    // parent's first child of a name as (32 bits of the hash << 32) | (index
    // + 1), or 0 when it is free.
    std::vector<uint64_t> childSlots;
};

// The entries a tree shows: those that pass the name filter (-m).
struct TreeFilter {
    bool enabled = false;
    std::string text;  // a byte substring of the full name
};

inline bool isDirectoryNode(const TreeNode& node) { return node.firstChild >= 0; }
inline std::string labelOf(const EntryTree& tree, int32_t node) {
    return tree.text.substr(tree.nodes[node].labelAt, tree.nodes[node].labelLength);
}
inline std::string_view rawNameOf(const EntryTree& tree, int32_t node) {
    return std::string_view(tree.text).substr(tree.nodes[node].rawNameAt, tree.nodes[node].rawNameLength);
}

// Builds the tree from the archives' entry table into the dialog's tree
// control id, reporting each tenth of the entries as it goes, and expands the
// root. Entries that cannot be split into a first component and further
// non-empty components are left out.
// The dialog shows a progress bar meanwhile; the notices go to console.
void buildEntryTree(EntryTree& tree, const ArchiveSet& archives, const TreeFilter& filter, dialog::Window& window,
                    int treeControl, const NoticeSink& console);

// The node whose tree item is item, or -1.
int32_t findNodeOf(const EntryTree& tree, dialog::TreeItem item);

// The entry name of a node: "data", then the raw names from the root down,
// joined by the tree's separator.
std::string entryPathOf(const EntryTree& tree, int32_t node);

}  // namespace easymode

}  // namespace varnol
