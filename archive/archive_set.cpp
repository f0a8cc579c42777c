#include "archive/archive_set.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/grf_format.h"
#include "archive/name_sort.h"
#include "common/bytes.h"
#include "platform/hints.h"

namespace {

constexpr size_t kTrailerSize = 9;
constexpr uint8_t kHeaderlessTag = 0x12;
// zlib cannot expand data by more than about 1032 to 1; an index that claims
// more than this cannot be inflated from the bytes present.
constexpr uint64_t kMaxInflateRatio = 1032;
// The smallest record of each index layout, used to bound reservations.
constexpr size_t kMinVersion1Record = 6 + 8 + 21;
constexpr size_t kMinTrailerRecord = 15;

// Large tables are filled once, front to back: fewer, larger pages make that
// and the later lookups cheaper. Only a hint; nothing depends on it.
void adviseHugePages(void* start, size_t bytes) { platform::adviseLargeBuffer(start, bytes); }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsWithPak(const char* path) {
    const size_t length = std::strlen(path);
    if (length < 3) return false;
    const char* tail = path + length - 3;
    return asciiLower(tail[0]) == 'p' && asciiLower(tail[1]) == 'a' && asciiLower(tail[2]) == 'k';
}

bool readAt(const platform::File& file, uint64_t position, void* buffer, size_t length) {
    return file.readAt(position, buffer, length);
}

// Compares two names as unsigned bytes, in the order of the C string compare.
bool nameLess(const ArchiveEntry& a, const ArchiveEntry& b) { return std::strcmp(a.name, b.name) < 0; }

}  // namespace

// Loads the index of an archive whose file is open; appends to the table.
struct ArchiveSetAccess {
    static OpenResult loadIndex(ArchiveSet& set, const platform::File& file, uint64_t fileSize, int32_t version,
                                bool isPak, uint64_t requested, const char* path);
    static OpenResult walkResult(ArchiveSet& set, const IndexProblem& problem, const char* path);
    static bool readIndexBytes(const platform::File& file, uint64_t start, uint64_t length,
                               std::unique_ptr<uint8_t[]>& bytes);
};

ArchiveSet::ArchiveSet() = default;

ArchiveSet::~ArchiveSet() = default;

bool ArchiveSet::reserveEntries(uint64_t additional) {
    try {
        table_.reserve(table_.size() + static_cast<size_t>(additional));
    } catch (const std::exception&) {
        return false;
    }
    adviseHugePages(table_.data(), table_.capacity() * sizeof(ArchiveEntry));
    return true;
}

bool ArchiveSetAccess::readIndexBytes(const platform::File& file, uint64_t start, uint64_t length,
                                      std::unique_ptr<uint8_t[]>& bytes) {
    bytes.reset(new (std::nothrow) uint8_t[length + 1]);
    if (!bytes) return false;
    return readAt(file, start, bytes.get(), length);
}

OpenResult ArchiveSetAccess::walkResult(ArchiveSet& set, const IndexProblem& problem,
                                        const char* path) {
    (void)set;
    switch (problem.status) {
    case IndexStatus::ok:
        return OpenResult::opened;
    case IndexStatus::nameTooLong:
        std::printf("grf entry filename too long. strlen(\"%s\") > %d\n", problem.name.c_str(),
                    static_cast<int>(ENTRY_FILENAME_LEN));
        return OpenResult::fatal;
    case IndexStatus::damaged:
        break;
    }
    std::printf("index of %s is damaged at record %zu. The rest of the index is ignored.\n", path,
                problem.recordNumber + 1);
    return OpenResult::damaged;
}

OpenResult ArchiveSetAccess::loadIndex(ArchiveSet& set, const platform::File& file, uint64_t fileSize,
                                       int32_t version, bool isPak, uint64_t requested,
                                       const char* path) {
    const uint8_t archiveIndex = static_cast<uint8_t>(set.archives_.size());
    const EntrySink sink = [&set](const ArchiveEntry& entry) { set.appendEntry(entry); };
    const auto reserveFor = [&](uint64_t indexBytes, size_t minRecord) {
        set.reserveEntries(std::min<uint64_t>(requested, indexBytes / minRecord + 1));
    };
    const uint32_t family = isPak ? 0 : versionFamily(static_cast<uint32_t>(version));
    std::unique_ptr<uint8_t[]> bytes;

    if (isPak || family == 0) {
        uint8_t trailer[kTrailerSize];
        if (fileSize < kTrailerSize || !readAt(file, fileSize - kTrailerSize, trailer, kTrailerSize)) {
            return walkResult(set, IndexProblem{IndexStatus::damaged, 0, {}}, path);
        }
        const uint64_t indexStart = readLe32(trailer);
        const uint64_t indexEnd = fileSize - kTrailerSize;
        if (indexStart > indexEnd) return walkResult(set, IndexProblem{IndexStatus::damaged, 0, {}}, path);
        if (!readIndexBytes(file, indexStart, indexEnd - indexStart, bytes)) {
            std::printf("can not memory allocate. At %s\n", "trailer index");
            return OpenResult::opened;
        }
        reserveFor(indexEnd - indexStart, kMinTrailerRecord);
        return walkResult(set, walkTrailerIndex(bytes.get(), indexEnd - indexStart, !isPak,
                                                archiveIndex, sink), path);
    }

    uint8_t headerBytes[kHeaderSize];
    if (!readAt(file, 0, headerBytes, kHeaderSize)) {
        return walkResult(set, IndexProblem{IndexStatus::damaged, 0, {}}, path);
    }
    const GrfHeader header = parseGrfHeader(headerBytes);
    const uint64_t indexStart = kHeaderSize + static_cast<uint64_t>(header.indexOffset);

    if (family == kVersion1Family) {
        if (indexStart > fileSize) return walkResult(set, IndexProblem{IndexStatus::damaged, 0, {}}, path);
        const uint64_t length = fileSize - indexStart;
        if (!readIndexBytes(file, indexStart, length, bytes)) {
            std::printf("can not memory allocate. At %s\n", "version 1 index");
            return OpenResult::opened;
        }
        reserveFor(length, kMinVersion1Record);
        return walkResult(set, walkVersion1Index(bytes.get(), length, archiveIndex, sink), path);
    }

    if (family == kVersion2Family) {
        uint8_t sizes[8];
        if (indexStart + 8 > fileSize || !readAt(file, indexStart, sizes, 8)) {
            std::printf("index uncompress failed.\n");
            return OpenResult::fatal;
        }
        const uint64_t compressedLength = readLe32(sizes);
        const uint64_t rawLength = readLe32(sizes + 4);
        if (compressedLength > fileSize - indexStart - 8 ||
            rawLength > compressedLength * kMaxInflateRatio + 64) {
            std::printf("index uncompress failed.\n");
            return OpenResult::fatal;
        }
        std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawLength + 1]);
        if (raw) adviseHugePages(raw.get(), rawLength);
        if (!raw || !readIndexBytes(file, indexStart + 8, compressedLength, bytes)) {
            std::printf("can not memory allocate. At %s\n", "version 2 index");
            return OpenResult::opened;
        }
        uLongf produced = static_cast<uLongf>(rawLength);
        if (uncompress(raw.get(), &produced, bytes.get(), static_cast<uLong>(compressedLength)) != Z_OK ||
            produced != rawLength) {
            std::printf("index uncompress failed.\n");
            return OpenResult::fatal;
        }
        bytes.reset();
        // Sort the records where they lie and build the table in name order,
        // writing each 130-byte record once.
        std::vector<uint32_t> starts;
        const IndexProblem problem = findVersion2Records(raw.get(), rawLength, starts);
        const uint8_t* index = raw.get();
        const auto nameOf = [index](uint32_t start) { return reinterpret_cast<const char*>(index + start); };
        set.reserveEntries(starts.size());
        set.loadedInOrder_ = true;
        if (name_sort::isSorted(starts, nameOf)) {
            for (const uint32_t start : starts) set.appendEntry(version2EntryAt(index, start, archiveIndex));
        } else {
            const std::vector<name_sort::SortKey> keys = name_sort::sortedOrder(starts, nameOf);
            for (size_t i = 0; i < keys.size(); ++i) {
                if (i + name_sort::kReadAhead < keys.size()) {
                    platform::prefetch(index + keys[i + name_sort::kReadAhead].index);
                }
                set.appendEntry(version2EntryAt(index, keys[i].index, archiveIndex));
            }
        }
        return walkResult(set, problem, path);
    }
    return OpenResult::opened;  // an unknown family contributes no entries
}

OpenResult ArchiveSet::openArchive(const char* path) {
    settleAddedEntries();
    freeSpace_.reset();
    const bool isPak = endsWithPak(path);
    platform::File file;
    uint64_t fileSize = 0;
    if (!file.openForReading(path) || !file.size(fileSize)) {
        std::printf("file %s not found.\n", path);
        return OpenResult::rejected;
    }

    uint8_t head[kHeaderSize] = {};
    const size_t headLength = readAt(file, 0, head, std::min<uint64_t>(fileSize, kHeaderSize))
                                  ? static_cast<size_t>(std::min<uint64_t>(fileSize, kHeaderSize))
                                  : 0;
    uint8_t lastByte = 0;
    const bool haveLast = fileSize > 0 && readAt(file, fileSize - 1, &lastByte, 1);
    const bool hasMagic = hasArchiveMagic(head, headLength);
    if (!isPak && !hasMagic && !(haveLast && lastByte == kHeaderlessTag)) {
        std::printf("file is not .grf file.\n");
        return OpenResult::rejected;
    }
    if (archives_.size() >= static_cast<size_t>(kMaxArchives)) {
        std::printf("too many archives. %s is not opened.\n", path);
        return OpenResult::rejected;
    }

    // How many entries the archive says it holds; the loaders reserve no more
    // than the index could possibly contain.
    uint64_t requested = 0;
    if (headLength > 0 && head[0] == 'M' && headLength == kHeaderSize) {
        const GrfHeader header = parseGrfHeader(head);
        requested = static_cast<uint32_t>(header.countField - header.countBias);
    } else if (fileSize >= kTrailerSize) {
        uint8_t countWord[4];
        if (readAt(file, fileSize - 5, countWord, 4)) {
            const uint32_t count = readLe32(countWord);
            requested = static_cast<uint64_t>(isPak ? count : (count >> 16)) + 1;
        }
    }
    int32_t version = 0;
    if (isPak) {
        version = kPakVersion;
    } else if (headLength >= kHeaderSize && std::memcmp(head, "Mast", 4) == 0) {
        version = static_cast<int32_t>(readLe32(head + 42));
    }

    const size_t firstNew = table_.size();
    loadedInOrder_ = false;
    OpenResult result = ArchiveSetAccess::loadIndex(*this, file, fileSize, version, isPak, requested, path);
    if (result == OpenResult::fatal) {
        table_.resize(firstNew);
        return result;
    }
    OpenedArchive archive;
    archive.path = path;
    archive.version = version;
    archive.file = std::move(file);
    archive.size = fileSize;
    archive.indexDamaged = result == OpenResult::damaged;
    archives_.push_back(std::move(archive));
    sortNewEntries(firstNew);
    return result;
}

void ArchiveSet::sortNewEntries(size_t firstNew) {
    const size_t count = table_.size() - firstNew;
    const ArchiveEntry* records = table_.data() + firstNew;
    const auto nameOf = [records](uint32_t i) { return records[i].name; };
    std::vector<uint32_t> ids(loadedInOrder_ ? 0 : count);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint32_t>(i);
    if (!loadedInOrder_ && !name_sort::isSorted(ids, nameOf)) {
        // Gather the records in order into a new array (independent loads
        // that can be fetched ahead), moving each 130-byte record once.
        const std::vector<name_sort::SortKey> keys = name_sort::sortedOrder(ids, nameOf);
        std::vector<ArchiveEntry> ordered;
        ordered.reserve(firstNew + count);
        ordered.insert(ordered.end(), table_.begin(), table_.begin() + static_cast<ptrdiff_t>(firstNew));
        for (size_t i = 0; i < count; ++i) {
            if (i + name_sort::kReadAhead < count) {
                platform::prefetch(&records[keys[i + name_sort::kReadAhead].index]);
            }
            ordered.push_back(records[keys[i].index]);
        }
        table_.swap(ordered);
    }
    if (firstNew > 0 && count > 0 && nameLess(table_[firstNew], table_[firstNew - 1])) {
        std::inplace_merge(table_.begin(), table_.begin() + static_cast<ptrdiff_t>(firstNew),
                           table_.end(), nameLess);
    }
}

const ArchiveEntry* ArchiveSet::findEntry(const char* name) const {
    const auto hit = std::lower_bound(table_.begin(), table_.end(), name,
                                      [](const ArchiveEntry& entry, const char* wanted) {
                                          return std::strcmp(entry.name, wanted) < 0;
                                      });
    if (hit == table_.end() || std::strcmp(hit->name, name) != 0) {
        // Names added by an update that have not joined the table yet.
        if (addedEntries_.empty()) return nullptr;
        const auto added = addedEntries_.find(name);
        return added == addedEntries_.end() ? nullptr : &added->second;
    }
    // Among equal names the archive opened later wins.
    const ArchiveEntry* best = &*hit;
    for (auto it = hit + 1; it != table_.end() && std::strcmp(it->name, name) == 0; ++it) {
        if (it->archiveIndex > best->archiveIndex) best = &*it;
    }
    return best;
}

// addOrReplaceEntry, usedRanges and findFreeSpace live with the in-place
// updater (patch_merge.cpp), which keeps them fast during an update.
