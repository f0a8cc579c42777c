#include "mount/mount_tree.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "extraction/entry_path.h"
#include "mount/mount_name.h"
#include "pipeline/shared_loop.h"
#include "platform/hints.h"

namespace varnol::mount {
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
// A file's number, from its components joined by backslashes: it differs
// from that of a folder of the same path.
uint64_t fileInodeOf(const std::vector<std::string_view>& components) {
    uint64_t hash = kHashStart;
    for (size_t c = 0; c < components.size(); ++c) {
        if (c > 0) hash = hashOn(hash, "\\");
        hash = hashOn(hash, components[c]);
    }
    return inodeFrom(hashOn(hash, "\x01"));
}

// What each entry's file node needs, made apart from the tree and on
// several threads: touching the names (they lie in the index's order, each
// a miss in the processor's caches), converting them and hashing the paths
// is most of the work.
struct FileParts {
    std::vector<std::string> names;  // shown name of the last component
    std::vector<uint64_t> inodes;
    std::vector<uint32_t> prefixLengths;  // stored bytes before the last separator
    std::vector<uint8_t> kept;            // 0: left out (a ".." component, or none)
    // At least as many folders as the tree can need: the components of each
    // folder an entry lies in where it differs from the entry before's.
    std::vector<size_t> folderBounds;  // one per range
};

constexpr size_t kEntriesPerThread = 20000;
constexpr size_t kMostThreads = 8;

void prepareRange(const ArchiveReader& reader, size_t range, size_t first, size_t last, FileParts& parts) {
    const std::vector<TableEntry>& entries = reader.entries();
    std::vector<std::string_view> components;
    std::string_view lastPrefix;
    size_t folderBound = 0;
    constexpr size_t kNameLookahead = 16;
    for (size_t i = first; i < last; ++i) {
        if (i + kNameLookahead < last) platform::prefetch(entries[i + kNameLookahead].name);
        const TableEntry& entry = entries[i];
        const bool pak = reader.archive(entry.archiveIndex).version == kPakVersion;
        if (!safeComponents(entry.name, pak, components)) continue;
        parts.kept[i] = 1;
        if (isDirectory(entry)) {
            folderBound += components.size();
            lastPrefix = std::string_view();
            continue;
        }
        const std::string_view last = components.back();
        const std::string_view prefix(entry.name, static_cast<size_t>(last.data() - entry.name));
        if (prefix != lastPrefix || i == first) folderBound += components.size() - 1;
        lastPrefix = prefix;
        parts.prefixLengths[i] = static_cast<uint32_t>(prefix.size());
        parts.names[i] = shownComponent(std::string(last));
        parts.inodes[i] = fileInodeOf(components);
    }
    parts.folderBounds[range] = folderBound;
}

void prepareFiles(const ArchiveReader& reader, FileParts& parts) {
    const size_t count = reader.entries().size();
    parts.names.resize(count);
    parts.inodes.resize(count);
    parts.prefixLengths.resize(count);
    parts.kept.assign(count, 0);
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    const size_t threads = std::min({kMostThreads, cores, count / kEntriesPerThread + 1});
    parts.folderBounds.assign(threads, 0);
    const size_t share = (count + threads - 1) / threads;
    // One range of entries per thread, shared out by the pipeline's loop.
    forEachShared(threads, static_cast<unsigned>(threads), [&](size_t t) {
        const size_t first = std::min(count, t * share);
        prepareRange(reader, t, first, std::min(count, first + share), parts);
    });
}

// Makes the tree's nodes from the table, in name order: the folders as the
// entries first need them, and a file node for each entry kept, with the
// (parent, child) link of each.
class TreeNodes {
public:
    TreeNodes(const ArchiveReader& reader, FileParts& parts, std::vector<TreeNode>& nodes,
              std::vector<std::pair<uint32_t, uint32_t>>& links, size_t& leftOut)
        : reader_(reader),
          parts_(parts),
          nodes_(nodes),
          links_(links),
          leftOut_(leftOut),
          severalArchives_(reader.archiveCount() > 1) {}

    void build() {
        reserveRoom();
        const std::vector<TableEntry>& entries = reader_.entries();
        for (size_t i = 0; i < entries.size();) {
            const TableEntry* winner = nullptr;
            i = winnerOfRun(i, winner);
            addEntry(*winner, static_cast<size_t>(winner - entries.data()));
        }
    }

private:
    // Room for every node from the start: growing would hold the old nodes
    // and twice as many new ones at once.
    void reserveRoom() {
        nodes_.emplace_back();
        size_t folderBound = 0;
        for (const size_t bound : parts_.folderBounds) folderBound += bound;
        nodes_.reserve(reader_.entryCount() + 1 + folderBound);
        links_.reserve(reader_.entryCount());
    }

    // With one archive a name twice in it comes to one path twice, and the
    // first stays (as the lookup of a name gives the first); with more the
    // later archive's entry of a name must win: among a run of equal names
    // the later archive wins (the first of its entries). Gives the run's end.
    size_t winnerOfRun(size_t first, const TableEntry*& winner) const {
        const std::vector<TableEntry>& entries = reader_.entries();
        size_t runEnd = first + 1;
        winner = &entries[first];
        while (severalArchives_ && runEnd < entries.size() &&
               std::strcmp(entries[runEnd].name, entries[first].name) == 0) {
            if (entries[runEnd].archiveIndex > winner->archiveIndex) winner = &entries[runEnd];
            ++runEnd;
        }
        return runEnd;
    }

    void addEntry(const TableEntry& entry, size_t at) {
        if (parts_.kept[at] == 0) {
            ++leftOut_;
            return;
        }
        if (isDirectory(entry)) {
            folderOf(entry, true);
            return;
        }
        const std::string_view prefix(entry.name, parts_.prefixLengths[at]);
        addFile(entry, at, parentOfFile(entry, prefix));
    }

    // Entries come in name order, so most share the folder of the file before:
    // the same stored bytes before the last separator are the same folder.
    uint32_t parentOfFile(const TableEntry& entry, std::string_view prefix) {
        if (lastPrefixKnown_ && prefix == lastPrefix_) return lastFolderNode_;
        const uint32_t parent = folderOf(entry, false);
        lastPrefix_.assign(prefix);
        lastPrefixKnown_ = true;
        lastFolderNode_ = parent;
        return parent;
    }

    // The node of the folder the entry is (folderEntry) or lies in, made
    // with the folders above it where they are new.
    uint32_t folderOf(const TableEntry& entry, bool folderEntry) {
        const bool pak = reader_.archive(entry.archiveIndex).version == kPakVersion;
        safeComponents(entry.name, pak, components_);
        const size_t folderDepth = folderEntry ? components_.size() : components_.size() - 1;
        uint32_t parent = kRootNode;
        folderPath_.clear();
        for (size_t c = 0; c < folderDepth; ++c) {
            if (c > 0) folderPath_ += '\\';
            folderPath_ += components_[c];
            const auto found = folders_.find(folderPath_);
            parent = found != folders_.end() ? found->second : addFolder(components_[c], parent);
        }
        return parent;
    }

    uint32_t addFolder(std::string_view component, uint32_t parent) {
        TreeNode folder;
        folder.name = shownComponent(std::string(component));
        folder.inode = inodeOf(folderPath_);
        const uint32_t index = addNode(std::move(folder), parent);
        folders_.emplace(folderPath_, index);
        return index;
    }

    void addFile(const TableEntry& entry, size_t at, uint32_t parent) {
        TreeNode file;
        file.name = std::move(parts_.names[at]);
        file.entry = &entry;
        file.inode = parts_.inodes[at];
        addNode(std::move(file), parent);
    }

    uint32_t addNode(TreeNode&& node, uint32_t parent) {
        const auto index = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(std::move(node));
        links_.emplace_back(parent, index);
        return index;
    }

    const ArchiveReader& reader_;
    FileParts& parts_;
    std::vector<TreeNode>& nodes_;
    std::vector<std::pair<uint32_t, uint32_t>>& links_;
    size_t& leftOut_;
    const bool severalArchives_;
    std::unordered_map<std::string, uint32_t> folders_;  // stored folder path -> node
    std::vector<std::string_view> components_;
    std::string folderPath_;
    std::string lastPrefix_;
    bool lastPrefixKnown_ = false;
    uint32_t lastFolderNode_ = kRootNode;
};

// Children grouped by folder (in the order they were made) and sorted by
// name; of equal names (a file and a folder, or names that differ only in
// dropped components) the one made first, from the first entry in name
// order, stays.
class ChildLists {
public:
    ChildLists(std::vector<TreeNode>& nodes, std::vector<uint32_t>& children, size_t& leftOut)
        : nodes_(nodes), children_(children), leftOut_(leftOut) {}

    void build(std::vector<std::pair<uint32_t, uint32_t>>& links) {
        groupByParent(links);
        std::vector<std::pair<uint32_t, uint32_t>>().swap(links);
        children_.reserve(grouped_.size());
        for (size_t n = 0; n < nodes_.size(); ++n) keepChildrenOf(n);
    }

private:
    void groupByParent(const std::vector<std::pair<uint32_t, uint32_t>>& links) {
        starts_.assign(nodes_.size() + 1, 0);
        for (const auto& link : links) ++starts_[link.first + 1];
        for (size_t n = 1; n < starts_.size(); ++n) starts_[n] += starts_[n - 1];
        grouped_.resize(links.size());
        std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
        for (const auto& link : links) grouped_[next[link.first]++] = link.second;
    }

    void keepChildrenOf(size_t n) {
        const auto byName = [this](uint32_t a, uint32_t b) {
            const int order = nodes_[a].name.compare(nodes_[b].name);
            return order != 0 ? order < 0 : a < b;
        };
        const auto first = grouped_.begin() + starts_[n];
        const auto last = grouped_.begin() + starts_[n + 1];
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

    std::vector<TreeNode>& nodes_;
    std::vector<uint32_t>& children_;
    size_t& leftOut_;
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> grouped_;
};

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
    FileParts parts;
    prepareFiles(reader, parts);
    std::vector<std::pair<uint32_t, uint32_t>> links;  // (parent, child)
    TreeNodes made{reader, parts, nodes_, links, leftOut_};
    made.build();
    parts = FileParts();
    ChildLists lists{nodes_, children_, leftOut_};
    lists.build(links);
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

}  // namespace varnol::mount
