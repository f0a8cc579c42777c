#include "easymode/entry_tree.h"

#include <cstring>
#include <string_view>

#include "archive/archive_set.h"
#include "names/catalogue.h"
#include "names/shown_name.h"

namespace varnol::easymode {
namespace {

// Room for the nodes beyond one per entry; the table grows past it if needed.
constexpr size_t kExtraNodes = 300;
// Name components, keys and labels hold at most this many bytes.
constexpr size_t kComponentLimit = 259;
// The title of the progress bar while the tree is built.
constexpr char kBuildingTitle[] = "ツリーを作成中...";

uint64_t childHash(int32_t parent, std::string_view name) {
    uint64_t hash = 1469598103934665603ull ^ static_cast<uint32_t>(parent);  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash ^ (hash >> 31);
}

// The directory found last at one depth: names come sorted, so the next
// entry's directories are most often the same ones.
struct LastDirectory {
    int32_t parent = -1;
    int32_t node = -1;
};

struct Builder {
    EntryTree& tree;
    dialog::Window& window;
    int control;
    size_t used = 0;  // filled slots of the child table
    std::vector<LastDirectory> last;

    int32_t addNode(int32_t parent, dialog::TreeItem item, const std::string& label, std::string_view rawName) {
        TreeNode node;
        node.parent = parent;
        node.item = item;
        node.labelAt = static_cast<uint32_t>(tree.text.size());
        node.labelLength = static_cast<uint16_t>(label.size());
        tree.text += label;
        node.rawNameAt = static_cast<uint32_t>(tree.text.size());
        node.rawNameLength = static_cast<uint16_t>(rawName.size());
        tree.text += rawName;
        tree.nodes.push_back(node);
        const auto index = static_cast<int32_t>(tree.nodes.size() - 1);
        TreeNode& parentNode = tree.nodes[parent];
        if (parentNode.firstChild < 0) {
            parentNode.firstChild = index;
        } else {
            tree.nodes[parentNode.lastChild].nextSibling = index;
        }
        parentNode.lastChild = index;
        const uint64_t hash = childHash(parent, rawName);
        uint64_t& slot = slotOf(hash, parent, rawName);
        if (slot == 0) {  // only the first child of a name is found again
            slot = (hash << 32) | static_cast<uint32_t>(index + 1);
            if (++used * 2 > tree.childSlots.size()) grow();
        }
        return index;
    }

    // The slot of (parent, name): the one holding it, or the free one where
    // it goes. The hash bits in a slot spare most visits to the nodes.
    uint64_t& slotOf(uint64_t hash, int32_t parent, std::string_view name) {
        const size_t mask = tree.childSlots.size() - 1;
        const uint64_t tag = hash << 32;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            uint64_t& slot = tree.childSlots[at];
            if (slot == 0) return slot;
            if ((slot & 0xFFFFFFFF00000000ull) != tag) continue;
            const auto index = static_cast<int32_t>((slot & 0xFFFFFFFFu) - 1);
            if (tree.nodes[index].parent == parent && rawNameOf(tree, index) == name) return slot;
        }
    }

    void grow() {
        std::vector<uint64_t> old(tree.childSlots.size() * 2, 0);
        old.swap(tree.childSlots);
        for (const uint64_t entry : old) {
            if (entry == 0) continue;
            const auto index = static_cast<int32_t>((entry & 0xFFFFFFFFu) - 1);
            const int32_t parent = tree.nodes[index].parent;
            slotOf(childHash(parent, rawNameOf(tree, index)), parent, rawNameOf(tree, index)) = entry;
        }
    }

    // The parent's first child of that name, a file as well as a directory.
    int32_t findChild(int32_t parent, std::string_view component) {
        const uint64_t slot = slotOf(childHash(parent, component), parent, component);
        return slot == 0 ? -1 : static_cast<int32_t>((slot & 0xFFFFFFFFu) - 1);
    }

    void insertPath(int32_t parent, std::string_view rest) {
        for (size_t depth = 0;; ++depth) {
            const size_t separator = rest.find(tree.separator);
            if (separator == std::string_view::npos) {
                insertFile(parent, rest);
                return;
            }
            const std::string_view component = rest.substr(0, separator);
            if (depth == last.size()) last.emplace_back();
            LastDirectory& cached = last[depth];
            int32_t child = -1;
            if (cached.parent == parent && rawNameOf(tree, cached.node) == component) {
                child = cached.node;  // the same answer findChild would give
            } else {
                child = findChild(parent, component);
            }
            if (child < 0) {
                const std::string label = names::directoryLabel(std::string(component));
                const dialog::TreeItem item =
                    dialog::treeInsert(window, control, tree.nodes[parent].item, label, true);
                child = addNode(parent, item, label, component);
            }
            cached = LastDirectory{parent, child};
            parent = child;
            rest = rest.substr(separator + 1);
        }
    }

    void insertFile(int32_t parent, std::string_view fileName) {
        const std::string label = names::fileLabel(std::string(fileName));
        const dialog::TreeItem item = dialog::treeInsert(window, control, tree.nodes[parent].item, label, false);
        addNode(parent, item, label, fileName);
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
                    int treeControl, const NoticeSink& console) {
    const int count = archives.entryCount();
    tree.nodes.clear();
    // One node per file and per directory: a tenth more than the entries
    // holds the directories of most archives without moving the table.
    tree.nodes.reserve(static_cast<size_t>(count) + static_cast<size_t>(count) / 10 + kExtraNodes);
    tree.text.clear();
    tree.text.reserve(static_cast<size_t>(count) * 48);
    size_t slots = 64;
    while (slots < 2 * (static_cast<size_t>(count) + kExtraNodes)) slots *= 2;
    tree.childSlots.assign(slots, 0);
    TreeNode root;
    root.item = dialog::treeInsert(window, treeControl, dialog::kNoTreeItem, "data", true);
    root.labelLength = 4;
    root.rawNameAt = 4;
    root.rawNameLength = 4;
    tree.text = "datadata";
    tree.nodes.push_back(root);
    // GRF and GPF archives (a version above 0) use backslashes; PAK and
    // headerless archives slashes.
    tree.separator = (archives.archiveCount() > 0 && archives.archiveVersion(0) > 0) ? '\\' : '/';

    Builder builder{tree, window, treeControl, 0, {}};
    // A line for every tenth of the entries looked at: 10% to 100%, each
    // once, whatever the count (a tenth counted in whole entries would
    // overshoot on small tables and never reach the end of large ones).
    int percentShown = 0;
    const auto showPercent = [&](int looked) {
        const int reached = static_cast<int>(static_cast<int64_t>(looked) * 10 / count) * 10;
        while (percentShown < reached) {
            percentShown += 10;
            tell(console, {.kind = NoticeKind::treeBuilding, .percent = percentShown});
        }
    };
    // The tree cannot stop half-built, so its progress has no Cancel.
    dialog::progressBegin(&window, catalogue::windowText(kBuildingTitle), "");
    for (int j = 0; j < count; ++j) {
        if (j > 0) showPercent(j);
        dialog::progressStep(&window, static_cast<uint64_t>(j), static_cast<uint64_t>(count));
        const TableEntry& entry = archives.entryAt(j);
        if (isDirectory(entry)) continue;
        const std::string_view name(entry.name, strnlen(entry.name, ENTRY_FILENAME_LEN));
        if (filter.enabled && name.find(filter.text) == std::string_view::npos) continue;
        if (!placeable(name, tree.separator)) continue;
        builder.insertPath(0, name.substr(name.find(tree.separator) + 1));
    }
    if (count > 0) showPercent(count);
    dialog::progressEnd(&window);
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
        path += rawNameOf(tree, *at);
    }
    return path;
}

}  // namespace varnol::easymode
