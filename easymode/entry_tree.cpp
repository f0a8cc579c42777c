#include "easymode/entry_tree.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "archive/archive_set.h"
#include "easymode/tree_labels.h"

namespace easymode {
namespace {

// Room for the nodes beyond one per entry; the table grows past it if needed.
constexpr size_t kExtraNodes = 300;
// Name components, keys and labels hold at most this many bytes.
constexpr size_t kComponentLimit = 259;

struct Builder {
    EntryTree& tree;
    dialog::Window& window;
    int control;
    std::string key;  // reused for the child index's keys

    int32_t addNode(int32_t parent, dialog::TreeItem item, std::string label, std::string_view rawName) {
        TreeNode node;
        node.parent = parent;
        node.item = item;
        node.label = std::move(label);
        node.rawName.assign(rawName);
        tree.nodes.push_back(std::move(node));
        const auto index = static_cast<int32_t>(tree.nodes.size() - 1);
        TreeNode& parentNode = tree.nodes[parent];
        if (parentNode.firstChild < 0) {
            parentNode.firstChild = index;
        } else {
            tree.nodes[parentNode.lastChild].nextSibling = index;
        }
        parentNode.lastChild = index;
        tree.childIndex.try_emplace(childKey(parent, rawName), index);  // only the first of a name
        return index;
    }

    const std::string& childKey(int32_t parent, std::string_view rawName) {
        key.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
        key.append(rawName);
        return key;
    }

    // The parent's first child of that name, a file as well as a directory.
    int32_t findChild(int32_t parent, std::string_view component) {
        const auto found = tree.childIndex.find(childKey(parent, component));
        return found == tree.childIndex.end() ? -1 : found->second;
    }

    void insertPath(int32_t parent, std::string_view rest) {
        for (;;) {
            const size_t separator = rest.find(tree.separator);
            if (separator == std::string_view::npos) {
                insertFile(parent, rest);
                return;
            }
            const std::string_view component = rest.substr(0, separator);
            int32_t child = findChild(parent, component);
            if (child < 0) {
                std::string label = directoryLabel(std::string(component));
                const dialog::TreeItem item =
                    dialog::treeInsert(window, control, tree.nodes[parent].item, label, true);
                child = addNode(parent, item, std::move(label), component);
            }
            parent = child;
            rest = rest.substr(separator + 1);
        }
    }

    void insertFile(int32_t parent, std::string_view fileName) {
        std::string label = fileLabel(std::string(fileName));
        const dialog::TreeItem item = dialog::treeInsert(window, control, tree.nodes[parent].item, label, false);
        addNode(parent, item, std::move(label), fileName);
    }
};

// True when every component after the first is non-empty and fits the
// limits, so that the name can be placed and found again by entryPathOf.
bool placeable(std::string_view name, char separator) {
    const size_t first = name.find(separator);
    if (first == std::string_view::npos) return false;
    std::string_view rest = name.substr(first + 1);
    for (;;) {
        const size_t next = rest.find(separator);
        const std::string_view component = rest.substr(0, next);
        if (component.empty() || component.size() > kComponentLimit) return false;
        if (next == std::string_view::npos) return true;
        rest = rest.substr(next + 1);
    }
}

}  // namespace

void buildEntryTree(EntryTree& tree, const ArchiveSet& archives, const TreeFilter& filter, dialog::Window& window,
                    int treeControl) {
    const int count = archives.entryCount();
    tree.nodes.clear();
    tree.childIndex.clear();
    tree.nodes.reserve(static_cast<size_t>(count) + kExtraNodes);
    tree.childIndex.reserve(static_cast<size_t>(count) + kExtraNodes);
    TreeNode root;
    root.label = "data";
    root.rawName = "data";
    root.item = dialog::treeInsert(window, treeControl, dialog::kNoTreeItem, root.label, true);
    tree.nodes.push_back(std::move(root));
    // GRF and GPF archives (a version above 0) use backslashes; PAK and
    // headerless archives slashes.
    tree.separator = (archives.archiveCount() > 0 && archives.archiveVersion(0) > 0) ? '\\' : '/';

    Builder builder{tree, window, treeControl, std::string()};
    const int step = count / 10;
    int k = 1;
    int percent = 10;
    for (int j = 0; j < count; ++j) {
        if (j == k * step) {
            std::printf("tree item %d%% set...\n", percent);
            std::fflush(stdout);
            percent += 10;
            ++k;
        }
        const ArchiveEntry& entry = archives.entryAt(j);
        if (isDirectory(entry)) continue;
        const std::string_view name(entry.name, strnlen(entry.name, sizeof entry.name));
        if (filter.enabled && name.find(filter.text) == std::string_view::npos) continue;
        if (!placeable(name, tree.separator)) continue;
        builder.insertPath(0, name.substr(name.find(tree.separator) + 1));
    }
    dialog::treeExpand(window, treeControl, tree.nodes[0].item);
}

int32_t findNodeOf(const EntryTree& tree, dialog::TreeItem item) {
    if (item == dialog::kNoTreeItem) return -1;
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        if (tree.nodes[i].item == item) return static_cast<int32_t>(i);
    }
    return -1;
}

std::string entryPathOf(const EntryTree& tree, int32_t node) {
    std::vector<int32_t> chain;
    for (int32_t at = node; at > 0; at = tree.nodes[at].parent) chain.push_back(at);
    std::string path = "data";
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        path += tree.separator;
        path += tree.nodes[*at].rawName;
    }
    return path;
}

}  // namespace easymode
