#include "mount/mount_tree.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "extraction/entry_path.h"
#include "mount/mount_name.h"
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
    std::vector<std::thread> helpers;
    const size_t share = (count + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t) {
        const size_t first = std::min(count, t * share);
        const size_t last = std::min(count, first + share);
        try {
            helpers.emplace_back(prepareRange, std::cref(reader), t, first, last, std::ref(parts));
        } catch (...) {
            prepareRange(reader, t, first, last, parts);  // no thread to be had: done here
        }
    }
    prepareRange(reader, 0, 0, std::min(count, share), parts);
    for (std::thread& helper : helpers) helper.join();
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
    FileParts parts;
    prepareFiles(reader, parts);
    nodes_.emplace_back();
    std::vector<std::pair<uint32_t, uint32_t>> links;  // (parent, child)
    std::unordered_map<std::string, uint32_t> folders;  // stored folder path -> node
    std::vector<std::string_view> components;
    size_t folderBound = 0;
    for (const size_t bound : parts.folderBounds) folderBound += bound;
    // Room for every node from the start: growing would hold the old nodes
    // and twice as many new ones at once.
    nodes_.reserve(reader.entryCount() + 1 + folderBound);
    links.reserve(reader.entryCount());
    // With one archive a name twice in it comes to one path twice, and the
    // first stays (as the lookup of a name gives the first); with more the
    // later archive's entry of a name must win.
    const bool severalArchives = reader.archiveCount() > 1;
    // Entries come in name order, so most share the folder of the file before:
    // the same stored bytes before the last separator are the same folder.
    std::string lastPrefix;
    bool lastPrefixKnown = false;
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
        const auto at = static_cast<size_t>(winner - entries.data());
        if (parts.kept[at] == 0) {
            ++leftOut_;
            continue;
        }
        const bool folderEntry = isDirectory(entry);
        const std::string_view prefix(entry.name, folderEntry ? 0 : parts.prefixLengths[at]);
        uint32_t parent = kRootNode;
        if (!folderEntry && lastPrefixKnown && prefix == lastPrefix) {
            parent = lastFolderNode;
        } else {
            const bool pak = reader.archive(entry.archiveIndex).version == kPakVersion;
            safeComponents(entry.name, pak, components);
            const size_t folderDepth = folderEntry ? components.size() : components.size() - 1;
            folderPath.clear();
            for (size_t c = 0; c < folderDepth; ++c) {
                if (c > 0) folderPath += '\\';
                folderPath += components[c];
                const auto found = folders.find(folderPath);
                if (found != folders.end()) {
                    parent = found->second;
                    continue;
                }
                TreeNode folder;
                folder.name = shownComponent(std::string(components[c]));
                folder.inode = inodeOf(folderPath);
                const auto index = static_cast<uint32_t>(nodes_.size());
                nodes_.push_back(std::move(folder));
                links.emplace_back(parent, index);
                folders.emplace(folderPath, index);
                parent = index;
            }
            if (!folderEntry) {
                lastPrefix.assign(prefix);
                lastPrefixKnown = true;
                lastFolderNode = parent;
            }
        }
        if (folderEntry) continue;
        TreeNode file;
        file.name = std::move(parts.names[at]);
        file.entry = &entry;
        file.inode = parts.inodes[at];
        const auto index = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(std::move(file));
        links.emplace_back(parent, index);
    }
    parts = FileParts();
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

}  // namespace varnol::mount
