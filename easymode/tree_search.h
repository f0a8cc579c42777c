// Narrowing Easy mode's tree while the user types: the tree keeps every node
// it was built with, and a search shows only the files whose shown path or
// stored name contains the text (ASCII letters in either case), with the
// folders above them. Nodes that are not shown have no tree item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "easymode/entry_tree.h"

namespace varnol::easymode {

// Every file node's search key, made once after the tree is built: its shown
// path ("data", then the labels down to it, joined by the tree's separator)
// and its stored name, each with ASCII letters lowered, back to back and
// separated by a NUL so that no match spans the two.
struct TreeSearchIndex {
    std::vector<int32_t> files;    // file nodes, in node order
    std::vector<uint32_t> keyAt;   // files.size() + 1 offsets into keys
    std::string keys;
};

void buildSearchIndex(TreeSearchIndex& index, const EntryTree& tree);

// The search text as keys hold it: ASCII letters lowered. A text that
// converts to EUC-KR is also looked for in that form (stored names are
// EUC-KR bytes).
struct SearchText {
    std::string shown;   // UTF-8, lowered
    std::string stored;  // EUC-KR, lowered; empty when it equals shown or does not convert
};
SearchText searchTextOf(std::string_view typed);

// The file nodes whose key holds the text, in node order (every file for an empty text).
std::vector<int32_t> matchingFiles(const TreeSearchIndex& index, const SearchText& text);

// Clears the tree control and inserts the items of the matching files and of
// their folders, in the order of the full tree, setting every node's item
// (kNoTreeItem for nodes not shown). Expands the root, and every folder when
// the text is not empty. Returns the number of files shown.
size_t showMatches(EntryTree& tree, const TreeSearchIndex& index, std::string_view typed, dialog::Window& window,
                   int treeControl);

}  // namespace varnol::easymode
