#include "mount/mount_tree.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "extraction/entry_path.h"
#include "mount/mount_name.h"

namespace mount {
namespace {

constexpr uint64_t kHashStart = 14695981039346656037ull;

// FNV-1a of the stored path, going on from hash.
uint64_t hashOn(uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// 0 and 1 are not inode numbers of entries (1 is the root's).
uint64_t inodeFrom(uint64_t hash) { return hash <= 1 ? hash + 2 : hash; }
uint64_t inodeOf(const std::string& storedPath) { return inodeFrom(hashOn(kHashStart, storedPath)); }
// A file's number differs from that of a folder of the same path.
uint64_t fileInodeOf(const std::string& folderPath, std::string_view name) {
    uint64_t hash = hashOn(kHashStart, folderPath);
    if (!folderPath.empty()) hash = hashOn(hash, "\\");
    return inodeFrom(hashOn(hashOn(hash, name), "\x01"));
}

}  // namespace

bool safeComponents(const char* name, bool slashSeparates, std::vector<std::string_view>& components) {
    NameSeparators separators;
    separators.slash = slashSeparates;
    NameComponents split;
    split.components.swap(components);  // its room is used again
    const bool safe = splitStoredName(name, separators, split);
    components.swap(split.components);
    return safe && !components.empty();
}

MountTree::MountTree(const ArchiveReader& reader) {
    nodes_.emplace_back();
    std::vector<std::pair<uint32_t, uint32_t>> links;  // (parent, child)
    std::unordered_map<std::string, uint32_t> folders;  // stored folder path -> node
    std::vector<std::string_view> components;
    nodes_.reserve(reader.entryCount() + 1);
    links.reserve(reader.entryCount());
    // With one archive a name twice in it comes to one path twice, and the
    // first stays (as the lookup of a name gives the first); with more the
    // later archive's entry of a name must win.
    const bool severalArchives = reader.archiveCount() > 1;
    // Entries come in name order, so most share the folder of the one before.
    std::string lastFolder;
    uint32_t lastFolderNode = kRootNode;
    std::string folderPath;
    const std::vector<TableEntry>& entries = reader.entries();
    for (size_t i = 0; i < entries.size();) {
        // Among a run of equal names the later archive wins (the first of its entries).
        size_t runEnd = i + 1;
        const TableEntry* winner = &entries[i];
        while (severalArchives && runEnd < entries.size() && std::strcmp(entries[runEnd].name, entries[i].name) == 0) {
            if (entries[runEnd].archiveIndex > winner->archiveIndex) winner = &entries[runEnd];
            ++runEnd;
        }
        i = runEnd;
        const TableEntry& entry = *winner;
        const bool pak = reader.archive(entry.archiveIndex).version == kPakVersion;
        if (!safeComponents(entry.name, pak, components)) {
            ++leftOut_;
            continue;
        }
        const size_t folderDepth = isDirectory(entry) ? components.size() : components.size() - 1;
        folderPath.clear();
        for (size_t c = 0; c < folderDepth; ++c) {
            if (c > 0) folderPath += '\\';
            folderPath += components[c];
        }
        uint32_t parent = kRootNode;
        if (folderDepth > 0 && folderPath == lastFolder) {
            parent = lastFolderNode;
        } else {
            std::string path;
            for (size_t c = 0; c < folderDepth; ++c) {
                if (c > 0) path += '\\';
                path += components[c];
                const auto found = folders.find(path);
                if (found != folders.end()) {
                    parent = found->second;
                    continue;
                }
                TreeNode folder;
                folder.name = shownComponent(std::string(components[c]));
                folder.inode = inodeOf(path);
                const auto index = static_cast<uint32_t>(nodes_.size());
                nodes_.push_back(std::move(folder));
                links.emplace_back(parent, index);
                folders.emplace(path, index);
                parent = index;
            }
            lastFolder = folderPath;
            lastFolderNode = parent;
        }
        if (isDirectory(entry)) continue;
        TreeNode file;
        file.name = shownComponent(std::string(components.back()));
        file.entry = &entry;
        file.inode = fileInodeOf(folderPath, components.back());
        const auto index = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(std::move(file));
        links.emplace_back(parent, index);
    }
    // Children grouped by folder (in the order they were made) and sorted by
    // name; of equal names (a file and a folder, or names that differ only in
    // dropped components) the one made first, from the first entry in name
    // order, stays.
    std::vector<uint32_t> starts(nodes_.size() + 1, 0);
    for (const auto& link : links) ++starts[link.first + 1];
    for (size_t n = 1; n < starts.size(); ++n) starts[n] += starts[n - 1];
    std::vector<uint32_t> grouped(links.size());
    {
        std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
        for (const auto& link : links) grouped[next[link.first]++] = link.second;
    }
    std::vector<std::pair<uint32_t, uint32_t>>().swap(links);
    const auto byName = [this](uint32_t a, uint32_t b) {
        const int order = nodes_[a].name.compare(nodes_[b].name);
        return order != 0 ? order < 0 : a < b;
    };
    children_.reserve(grouped.size());
    for (size_t n = 0; n < nodes_.size(); ++n) {
        const auto first = grouped.begin() + starts[n];
        const auto last = grouped.begin() + starts[n + 1];
        if (!std::is_sorted(first, last, byName)) std::sort(first, last, byName);
        nodes_[n].firstChild = static_cast<uint32_t>(children_.size());
        for (auto child = first; child != last; ++child) {
            if (child != first && nodes_[*child].name == nodes_[children_.back()].name) {
                ++leftOut_;
                continue;
            }
            children_.push_back(*child);
        }
        nodes_[n].childCount = static_cast<uint32_t>(children_.size()) - nodes_[n].firstChild;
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
