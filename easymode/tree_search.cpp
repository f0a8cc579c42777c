/*
 * Narrows the entry tree to the files whose path contains the typed text. buildSearchIndex joins
 * the lowered paths of the files into one string; showMatches turns the typed text into search
 * forms, collects the matching files and refills the tree control with them and their directories.
 * The index holds node numbers, so it has to be built again whenever the EntryTree is. showMatches
 * also rewrites the nodes' tree items, which ties the nodes to what the control currently holds.
 */
#include "easymode/tree_search.h"

#include <algorithm>

#include "codecs/charset.h"

namespace varnol::easymode {
namespace {

// Beyond this many shown files the folders stay closed: opening them all
// would only make a very long list.
constexpr size_t kExpandLimit = 5000;

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay whole. Keys and
// search text both pass through here, which is what makes the search ignore case.
void appendLowered(std::string& to, std::string_view text) {
    for (const char c : text) to += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendLowered(out, text);
    return out;
}

// Every file whose key holds needle, appended to found in node order: one
// pass over all keys, jumping to the next key after a hit.
void collect(const TreeSearchIndex& index, std::string_view needle, std::vector<int32_t>& found) {
    // The needle must not be empty; matchingFiles handles that case. A needle without zero bytes
    // cannot match across two paths, since each path ends in a zero.
    const std::string_view keys(index.keys);
    size_t from = 0;
    for (;;) {
        const size_t at = keys.find(needle, from);
        if (at == std::string_view::npos) return;
        // The key holding at: the last one that starts at or before it.
        const auto next = std::upper_bound(index.keyAt.begin(), index.keyAt.end(), static_cast<uint32_t>(at));
        // With keys starting at 0, 40 and 90, a hit at 45 makes upper_bound point at 90, position
        // 2, so the file is number 1.
        const size_t file = static_cast<size_t>(next - index.keyAt.begin()) - 1;
        if (file >= index.files.size()) return;
        found.push_back(index.files[file]);
        // Skipping the rest of the key adds a file once however often it matches. The extra offset
        // at the end of keyAt serves the last file.
        from = index.keyAt[file + 1];
    }
}

}  // namespace

// A file's key is its path in labels, a zero, its path in raw names and another zero, so it can be
// found by the shown or the stored spelling. Files enter in node order, which keeps the search
// results ascending.
void buildSearchIndex(TreeSearchIndex& index, const EntryTree& tree) {
    index.files.clear();
    index.keyAt.clear();
    index.keys.clear();
    index.keys.reserve(tree.text.size() * 2);
    std::vector<int32_t> chain;
    for (size_t node = 1; node < tree.nodes.size(); ++node) {
        if (isDirectoryNode(tree.nodes[node])) continue;
        index.files.push_back(static_cast<int32_t>(node));
        index.keyAt.push_back(static_cast<uint32_t>(index.keys.size()));
        chain.clear();
        // Collected from the file upwards and read backwards below. The walk stops before node 0,
        // whose name is written as "data".
        for (auto at = static_cast<int32_t>(node); at > 0; at = tree.nodes[at].parent) chain.push_back(at);
        index.keys += "data";
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            index.keys += tree.separator;
            const TreeNode& part = tree.nodes[*at];
            appendLowered(index.keys, std::string_view(tree.text).substr(part.labelAt, part.labelLength));
        }
        index.keys += '\0';
        index.keys += "data";
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            index.keys += tree.separator;
            appendLowered(index.keys, rawNameOf(tree, *at));
        }
        index.keys += '\0';
    }
    // Closes the last key, so keyAt has one element more than files.
    index.keyAt.push_back(static_cast<uint32_t>(index.keys.size()));
}

SearchText searchTextOf(std::string_view typed) {
    SearchText text;
    text.shown = lowered(typed);
    if (typed.empty()) return text;
    // Filled with zeros, so that the converted length can be measured up to the first zero.
    std::string converted(typed.size() * 2 + 4, '\0');
    const std::string source(typed);  // the conversion reads its terminating zero too
    if (utf8ToEucKr(converted.data(), converted.size(), source.c_str(), source.size()) == 0) {
        converted.resize(std::char_traits<char>::length(converted.c_str()));
        // Plain ASCII converts to itself and leaves stored empty, which saves a second pass over
        // the keys. A failed conversion leaves it empty too.
        if (!converted.empty() && converted != typed) text.stored = lowered(converted);
    }
    return text;
}

std::vector<int32_t> matchingFiles(const TreeSearchIndex& index, const SearchText& text) {
    std::vector<int32_t> found;
    if (text.shown.empty()) return index.files;
    collect(index, text.shown, found);
    if (!text.stored.empty()) {
        std::vector<int32_t> more;
        collect(index, text.stored, more);
        if (!more.empty()) {
            std::vector<int32_t> both;
            both.reserve(found.size() + more.size());
            // set_union needs both lists sorted, as collect delivers them, and keeps a file found
            // twice once: 3, 8 and 8, 12 give 3, 8, 12.
            std::set_union(found.begin(), found.end(), more.begin(), more.end(), std::back_inserter(both));
            found.swap(both);
        }
    }
    return found;
}

size_t showMatches(EntryTree& tree, const TreeSearchIndex& index, std::string_view typed, dialog::Window& window,
                   int treeControl) {
    const SearchText text = searchTextOf(typed);
    const std::vector<int32_t> files = matchingFiles(index, text);
    std::vector<uint8_t> shown(tree.nodes.size(), 0);
    // The root stays visible even when no file matches.
    shown[0] = 1;
    for (const int32_t file : files) {
        // A marked node already has its ancestors marked, so the walk can stop there and shared
        // directories are climbed once.
        for (int32_t at = file; at > 0 && shown[at] == 0; at = tree.nodes[at].parent) shown[at] = 1;
    }
    dialog::treeClear(window, treeControl);
    // 5000 files still open their folders, 5001 do not. With an empty search text just the root is
    // opened.
    const bool expand = !text.shown.empty() && files.size() <= kExpandLimit;
    for (size_t node = 0; node < tree.nodes.size(); ++node) {
        TreeNode& record = tree.nodes[node];
        if (shown[node] == 0) {
            // The old item went with treeClear; resetting it keeps findNodeOf from matching a
            // hidden node.
            record.item = dialog::kNoTreeItem;
            continue;
        }
        // A node is always stored after its parent, so the parent's item is already the new one
        // here.
        const dialog::TreeItem parent = node == 0 ? dialog::kNoTreeItem : tree.nodes[record.parent].item;
        const std::string_view label = std::string_view(tree.text).substr(record.labelAt, record.labelLength);
        record.item = dialog::treeInsert(window, treeControl, parent, std::string(label), isDirectoryNode(record));
    }
    dialog::treeExpand(window, treeControl, tree.nodes[0].item);
    if (expand) {
        for (size_t node = 1; node < tree.nodes.size(); ++node) {
            if (shown[node] != 0 && isDirectoryNode(tree.nodes[node])) {
                dialog::treeExpand(window, treeControl, tree.nodes[node].item);
            }
        }
    }
    return files.size();
}

}  // namespace varnol::easymode
