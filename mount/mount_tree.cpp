#include "mount/mount_tree.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "mount/mount_name.h"

namespace mount {
namespace {

// FNV-1a of the stored path; 1 is kept for the root.
uint64_t inodeOf(const std::string& storedPath) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : storedPath) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash <= 1 ? hash + 2 : hash;
}

}  // namespace

bool safeComponents(const char* name, bool slashSeparates, std::vector<std::string>& components) {
    components.clear();
    const char* start = name;
    for (const char* p = name;; ++p) {
        const bool end = *p == '\0';
        if (!end && *p != '\\' && !(slashSeparates && *p == '/')) continue;
        const size_t length = static_cast<size_t>(p - start);
        if (length == 2 && start[0] == '.' && start[1] == '.') return false;
        if (length > 0 && !(length == 1 && start[0] == '.')) components.emplace_back(start, length);
        if (end) break;
        start = p + 1;
    }
    return !components.empty();
}

MountTree::MountTree(const ArchiveReader& reader) {
    nodes_.emplace_back();
    std::vector<std::vector<uint32_t>> children(1);
    std::unordered_map<std::string, uint32_t> folders;  // stored path -> node
    std::vector<std::string> components;
    const std::vector<TableEntry>& entries = reader.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Only the winner of a run of equal names.
        if (i + 1 < entries.size() && std::strcmp(entries[i].name, entries[i + 1].name) == 0) continue;
        const TableEntry& entry = reader.findEntry(entries[i].name) != nullptr ? *reader.findEntry(entries[i].name)
                                                                               : entries[i];
        const bool pak = reader.archive(entry.archiveIndex).version == kPakVersion;
        if (!safeComponents(entry.name, pak, components)) {
            ++leftOut_;
            continue;
        }
        const size_t folderDepth = isDirectory(entry) ? components.size() : components.size() - 1;
        uint32_t parent = kRootNode;
        std::string path;
        bool blocked = false;
        for (size_t c = 0; c < folderDepth && !blocked; ++c) {
            if (!path.empty()) path += '\\';
            path += components[c];
            const auto found = folders.find(path);
            if (found != folders.end()) {
                parent = found->second;
                continue;
            }
            // A file of that path already there keeps it.
            if (folders.count(path + '\x01') != 0) {
                blocked = true;
                break;
            }
            TreeNode folder;
            folder.name = shownComponent(components[c]);
            folder.inode = inodeOf(path);
            const auto index = static_cast<uint32_t>(nodes_.size());
            nodes_.push_back(std::move(folder));
            children.emplace_back();
            children[parent].push_back(index);
            folders.emplace(path, index);
            parent = index;
        }
        if (blocked) {
            ++leftOut_;
            continue;
        }
        if (isDirectory(entry)) continue;
        if (!path.empty()) path += '\\';
        path += components.back();
        if (folders.count(path) != 0 || !folders.emplace(path + '\x01', 0).second) {
            ++leftOut_;
            continue;
        }
        TreeNode file;
        file.name = shownComponent(components.back());
        file.entry = &entry;
        file.inode = inodeOf(path + '\x01');
        const auto index = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(std::move(file));
        children.emplace_back();
        children[parent].push_back(index);
    }
    for (size_t n = 0; n < nodes_.size(); ++n) {
        std::vector<uint32_t>& list = children[n];
        std::sort(list.begin(), list.end(),
                  [this](uint32_t a, uint32_t b) { return nodes_[a].name < nodes_[b].name; });
        nodes_[n].firstChild = static_cast<uint32_t>(children_.size());
        nodes_[n].childCount = static_cast<uint32_t>(list.size());
        children_.insert(children_.end(), list.begin(), list.end());
        std::vector<uint32_t>().swap(list);
    }
}

uint32_t MountTree::find(const char* path) const {
    uint32_t current = kRootNode;
    const char* p = path;
    while (*p != '\0') {
        while (*p == '/') ++p;
        if (*p == '\0') break;
        const char* end = std::strchr(p, '/');
        const size_t length = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
        const TreeNode& folder = nodes_[current];
        if (!folder.isFolder()) return kNoNode;
        const uint32_t* first = childrenOf(folder);
        const uint32_t* last = first + folder.childCount;
        const std::string_view wanted(p, length);
        const uint32_t* found = std::lower_bound(
            first, last, wanted, [this](uint32_t index, std::string_view name) { return nodes_[index].name < name; });
        if (found == last || nodes_[*found].name != wanted) return kNoNode;
        current = *found;
        p += length;
    }
    return current;
}

}  // namespace mount
