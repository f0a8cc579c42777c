// The merged tree of an archive set as the mount shows it: folders from the
// entry names (backslash-separated, slashes too for PAK archives; empty and
// "." components dropped, names with a ".." component left out), each
// component shown by shownComponent. Among entries of one name the later
// archive wins, as in the programs. Where two entries come to the same path
// (a file and a folder of one name, or names that differ only in dropped
// components), the first in name order stays and the other is left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_reader.h"

namespace varnol::mount {

constexpr uint32_t kRootNode = 0;
constexpr uint32_t kNoNode = UINT32_MAX;

struct TreeNode {
    std::string name;                  // shown name; empty for the root
    const TableEntry* entry = nullptr;  // the file's entry; nullptr for a folder
    uint64_t inode = 1;                 // from the stored path: the same for every tree of a mount
    uint32_t firstChild = 0;            // children: children()[firstChild, firstChild + childCount)
    uint32_t childCount = 0;
    bool isFolder() const { return entry == nullptr; }
};

class MountTree {
public:
    // Builds the tree of the reader's table; the reader must outlive the tree.
    explicit MountTree(const ArchiveReader& reader);

    // The node of a path below the mount ("/", "/data/a.txt"), or kNoNode.
    uint32_t find(const char* path) const;
    const TreeNode& node(uint32_t index) const { return nodes_[index]; }
    // The children of a folder, sorted by shown name.
    const uint32_t* childrenOf(const TreeNode& folder) const { return children_.data() + folder.firstChild; }
    size_t nodeCount() const { return nodes_.size(); }
    size_t leftOut() const { return leftOut_; }

private:
    std::vector<TreeNode> nodes_;
    std::vector<uint32_t> children_;
    size_t leftOut_ = 0;
};

// The components of a stored name that the tree uses, by the one rule for
// stored names (extraction/entry_path.h); slashes separate only where
// slashSeparates (PAK archives), else they stay in a component, shown as
// %2F. False when the name has a ".." component (or no component at all)
// and is left out.
bool safeComponents(const char* name, bool slashSeparates, std::vector<std::string_view>& components);

}  // namespace varnol::mount
