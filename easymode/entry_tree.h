// Easy mode's entry tree: one node per placed file and per distinct
// directory below the root "data", built from the entry table in its order,
// and shown in the dialog's tree control at the same time.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dialog.h"

class ArchiveSet;

namespace easymode {

struct TreeNode {
    int32_t parent = -1;  // -1 for the root
    dialog::TreeItem item = dialog::kNoTreeItem;
    std::string label;    // UTF-8, shown in the tree; the name extraction gives it
    std::string rawName;  // the name component as the entry stores it (EUC-KR bytes)
    int32_t firstChild = -1;
    int32_t lastChild = -1;  // to append in constant time
    int32_t nextSibling = -1;
};

struct EntryTree {
    std::vector<TreeNode> nodes;  // node 0 is the root "data"
    char separator = '\\';        // the separator the names were split at
    // (parent index, raw name) -> the parent's first child of that name.
    std::unordered_map<std::string, int32_t> childIndex;
};

// The entries a tree shows: those that pass the name filter (-m).
struct TreeFilter {
    bool enabled = false;
    std::string text;  // a byte substring of the full name
};

inline bool isDirectoryNode(const TreeNode& node) { return node.firstChild >= 0; }

// Builds the tree from the archives' entry table into the dialog's tree
// control id, printing "tree item %d%% set...\n" as it goes, and expands the
// root. Entries that cannot be split into a first component and further
// non-empty components are left out.
void buildEntryTree(EntryTree& tree, const ArchiveSet& archives, const TreeFilter& filter, dialog::Window& window,
                    int treeControl);

// The node whose tree item is item, or -1.
int32_t findNodeOf(const EntryTree& tree, dialog::TreeItem item);

// The entry name of a node: "data", then the raw names from the root down,
// joined by the tree's separator.
std::string entryPathOf(const EntryTree& tree, int32_t node);

}  // namespace easymode
