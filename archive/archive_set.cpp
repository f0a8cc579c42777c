#include "archive/archive_set.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

#include "archive/grf_format.h"
#include "common/bytes.h"

namespace {

constexpr size_t kTrailerSize = 9;
constexpr uint8_t kHeaderlessTag = 0x12;
// zlib cannot expand data by more than about 1032 to 1; an index that claims
// more than this cannot be inflated from the bytes present.
constexpr uint64_t kMaxInflateRatio = 1032;
// The smallest record of each index layout, used to bound reservations.
constexpr size_t kMinVersion1Record = 6 + 8 + 21;
constexpr size_t kMinVersion2Record = 1 + 17;
constexpr size_t kMinTrailerRecord = 15;

bool endsWithPak(const char* path) {
    const size_t length = std::strlen(path);
    return length >= 3 && strcasecmp(path + length - 3, "pak") == 0;
}

bool readAt(FILE* file, uint64_t position, void* buffer, size_t length) {
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, length, file) == length;
}

// Compares two names as unsigned bytes, in the order of the C string compare.
bool nameLess(const ArchiveEntry& a, const ArchiveEntry& b) { return std::strcmp(a.name, b.name) < 0; }

// The first eight bytes of a name, zero-filled after its end, as a big-endian
// number: equal prefixes compare equal, different ones compare like the names.
uint64_t namePrefix(const char* name) {
    uint64_t key = 0;
    size_t i = 0;
    for (; i < 8 && name[i] != '\0'; ++i) key = (key << 8) | static_cast<uint8_t>(name[i]);
    return key << (8 * (8 - i));
}

}  // namespace

// Loads the index of an archive whose file is open; appends to the table.
struct ArchiveSetAccess {
    static OpenResult loadIndex(ArchiveSet& set, FILE* file, uint64_t fileSize, int32_t version,
                                bool isPak, uint64_t requested, const char* path);
    static OpenResult walkResult(ArchiveSet& set, const IndexProblem& problem, const char* path);
    static bool readIndexBytes(FILE* file, uint64_t start, uint64_t length,
                               std::unique_ptr<uint8_t[]>& bytes);
};

ArchiveSet::ArchiveSet() = default;

ArchiveSet::~ArchiveSet() {
    if (outputFile_ != nullptr) std::fclose(outputFile_);
    for (OpenedArchive& archive : archives_) {
        if (archive.file != nullptr) std::fclose(archive.file);
    }
}

bool ArchiveSet::reserveEntries(uint64_t additional) {
    try {
        table_.reserve(table_.size() + static_cast<size_t>(additional));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool ArchiveSetAccess::readIndexBytes(FILE* file, uint64_t start, uint64_t length,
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

OpenResult ArchiveSetAccess::loadIndex(ArchiveSet& set, FILE* file, uint64_t fileSize,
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
        reserveFor(rawLength, kMinVersion2Record);
        return walkResult(set, walkVersion2Index(raw.get(), rawLength, archiveIndex, sink), path);
    }
    return OpenResult::opened;  // an unknown family contributes no entries
}

OpenResult ArchiveSet::openArchive(const char* path) {
    const bool isPak = endsWithPak(path);
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::printf("file %s not found.\n", path);
        return OpenResult::rejected;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::printf("file %s not found.\n", path);
        std::fclose(file);
        return OpenResult::rejected;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);

    uint8_t head[kHeaderSize] = {};
    const size_t headLength = readAt(file, 0, head, std::min<uint64_t>(fileSize, kHeaderSize))
                                  ? static_cast<size_t>(std::min<uint64_t>(fileSize, kHeaderSize))
                                  : 0;
    uint8_t lastByte = 0;
    const bool haveLast = fileSize > 0 && readAt(file, fileSize - 1, &lastByte, 1);
    const bool hasMagic = hasArchiveMagic(head, headLength);
    if (!isPak && !hasMagic && !(haveLast && lastByte == kHeaderlessTag)) {
        std::printf("file is not .grf file.\n");
        std::fclose(file);
        return OpenResult::rejected;
    }
    if (archives_.size() >= static_cast<size_t>(kMaxArchives)) {
        std::printf("too many archives. %s is not opened.\n", path);
        std::fclose(file);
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
    OpenResult result = ArchiveSetAccess::loadIndex(*this, file, fileSize, version, isPak, requested, path);
    if (result == OpenResult::fatal) {
        table_.resize(firstNew);
        std::fclose(file);
        return result;
    }
    OpenedArchive archive;
    archive.path = path;
    archive.version = version;
    archive.file = file;
    archive.size = fileSize;
    archives_.push_back(std::move(archive));
    sortNewEntries(firstNew);
    return result;
}

void ArchiveSet::sortNewEntries(size_t firstNew) {
    const size_t count = table_.size() - firstNew;
    bool sorted = true;
    for (size_t i = firstNew + 1; i < table_.size() && sorted; ++i) {
        sorted = !nameLess(table_[i], table_[i - 1]);
    }
    if (!sorted) {
        // Sort small keys instead of moving 130-byte records around.
        struct Key {
            uint64_t prefix;
            uint32_t index;
        };
        std::vector<Key> keys(count);
        for (size_t i = 0; i < count; ++i) {
            keys[i] = Key{namePrefix(table_[firstNew + i].name), static_cast<uint32_t>(firstNew + i)};
        }
        std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            if ((a.prefix & 0xFF) == 0) return false;  // both names end inside the prefix
            return std::strcmp(table_[a.index].name + 8, table_[b.index].name + 8) < 0;
        });
        std::vector<ArchiveEntry> ordered;
        ordered.reserve(count);
        for (const Key& key : keys) ordered.push_back(table_[key.index]);
        std::copy(ordered.begin(), ordered.end(), table_.begin() + static_cast<ptrdiff_t>(firstNew));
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
    if (hit == table_.end() || std::strcmp(hit->name, name) != 0) return nullptr;
    // Among equal names the archive opened later wins.
    const ArchiveEntry* best = &*hit;
    for (auto it = hit + 1; it != table_.end() && std::strcmp(it->name, name) == 0; ++it) {
        if (it->archiveIndex > best->archiveIndex) best = &*it;
    }
    return best;
}

void ArchiveSet::addOrReplaceEntry(const ArchiveEntry& entry) {
    const auto hit = std::lower_bound(table_.begin(), table_.end(), entry, nameLess);
    if (hit != table_.end() && std::strcmp(hit->name, entry.name) == 0) {
        const uint8_t archiveIndex = hit->archiveIndex;
        *hit = entry;
        hit->archiveIndex = archiveIndex;
        return;
    }
    ArchiveEntry added = entry;
    added.archiveIndex = 0;
    table_.insert(hit, added);
}

std::vector<UsedRange> ArchiveSet::usedRanges() const {
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // offset, aligned length
    for (const ArchiveEntry& entry : table_) {
        if (!isDirectory(entry)) spans.emplace_back(entry.offset, entry.alignedLength);
    }
    std::sort(spans.begin(), spans.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UsedRange> ranges;
    size_t i = 0;
    while (i < spans.size()) {
        const uint32_t start = spans[i].first;
        uint32_t end = spans[i].first + spans[i].second;
        ++i;
        while (i < spans.size() && spans[i].first == end) {
            end = spans[i].first + spans[i].second;
            ++i;
        }
        ranges.push_back(UsedRange{start, end - 1});
    }
    return ranges;
}

uint32_t ArchiveSet::findFreeSpace(uint32_t size) const {
    const std::vector<UsedRange> ranges = usedRanges();
    if (ranges.empty()) return 0;
    if (ranges[0].first > kHeaderSize && ranges[0].first - kHeaderSize >= size) return kHeaderSize;
    for (size_t i = 0; i + 1 < ranges.size(); ++i) {
        const int64_t gap = static_cast<int64_t>(static_cast<int32_t>(ranges[i + 1].first - ranges[i].last - 1));
        if (gap >= static_cast<int64_t>(size)) return ranges[i].last + 1;
    }
    return 0;
}
