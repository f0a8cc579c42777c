// Updating an archive in place: every file entry of a patch archive is put
// into the archive (into the first large enough gap, else behind everything),
// replacing the entry of the same name, and the whole entry table is written
// back as the new index. The free-space search and the table both change by
// one entry per placement, never by a pass over the whole table.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/archive_set.h"
#include "codecs/cipher.h"
#include "archive/grf_format.h"
#include "common/bytes.h"

namespace {

constexpr uint64_t kFileLimit = uint64_t{1} << 32;  // offsets are 32-bit
// Flags of merged version-1 entries: mixed cipher, or leading blocks only.
constexpr uint8_t kVersion1MixedFlags = 3;
constexpr uint8_t kVersion1LeadingBlocksFlags = 5;
constexpr uint8_t kPlainFlags = 1;

bool nameLess(const ArchiveEntry& a, const ArchiveEntry& b) { return std::strcmp(a.name, b.name) < 0; }

}  // namespace

// ---- the table ----

void ArchiveSet::mergeAddedEntries() const {
    std::vector<ArchiveEntry> merged;
    merged.reserve(table_.size() + addedEntries_.size());
    auto added = addedEntries_.begin();
    for (const ArchiveEntry& entry : table_) {
        while (added != addedEntries_.end() && std::strcmp(added->second.name, entry.name) < 0) {
            merged.push_back(added->second);
            ++added;
        }
        merged.push_back(entry);
    }
    for (; added != addedEntries_.end(); ++added) merged.push_back(added->second);
    table_.swap(merged);
    addedEntries_.clear();
}

void ArchiveSet::addOrReplaceEntry(const ArchiveEntry& entry) {
    ArchiveEntry record = entry;
    record.name[ENTRY_FILENAME_LEN - 1] = '\0';

    ArchiveEntry* existing = nullptr;
    const auto hit = std::lower_bound(table_.begin(), table_.end(), record, nameLess);
    if (hit != table_.end() && std::strcmp(hit->name, record.name) == 0) {
        existing = &*hit;
    } else if (!addedEntries_.empty()) {
        const auto added = addedEntries_.find(record.name);
        if (added != addedEntries_.end()) existing = &added->second;
    }

    if (existing != nullptr) {
        // The old place becomes free only now, after the new one was chosen.
        if (freeSpace_ && !isDirectory(*existing)) freeSpace_->erase(existing->offset, existing->alignedLength);
        const uint8_t archiveIndex = existing->archiveIndex;
        *existing = record;
        existing->archiveIndex = archiveIndex;
    } else {
        record.archiveIndex = 0;
        if (updating_) {
            addedEntries_.emplace(record.name, record);
        } else {
            table_.insert(hit, record);
        }
    }
    if (freeSpace_ && !isDirectory(record)) freeSpace_->insert(record.offset, record.alignedLength);
}

// ---- free space ----

std::vector<uint64_t> ArchiveSet::spanKeys() const {
    std::vector<uint64_t> keys;
    keys.reserve(table_.size() + addedEntries_.size());
    for (const ArchiveEntry& entry : table_) {
        if (!isDirectory(entry)) keys.push_back(FreeSpaceIndex::key(entry.offset, entry.alignedLength));
    }
    for (const auto& [name, entry] : addedEntries_) {
        if (!isDirectory(entry)) keys.push_back(FreeSpaceIndex::key(entry.offset, entry.alignedLength));
    }
    return keys;
}

std::vector<UsedRange> ArchiveSet::usedRanges() const {
    std::vector<uint64_t> spans = spanKeys();
    std::sort(spans.begin(), spans.end());
    std::vector<UsedRange> ranges;
    size_t i = 0;
    while (i < spans.size()) {
        const uint32_t start = static_cast<uint32_t>(spans[i] >> 32);
        uint32_t end = start + static_cast<uint32_t>(spans[i]);
        ++i;
        while (i < spans.size() && static_cast<uint32_t>(spans[i] >> 32) == end) {
            end += static_cast<uint32_t>(spans[i]);
            ++i;
        }
        ranges.push_back(UsedRange{start, end - 1});
    }
    return ranges;
}

uint32_t ArchiveSet::findFreeSpace(uint32_t size) const {
    if (freeSpace_) return freeSpace_->find(size);
    return FreeSpaceIndex(spanKeys()).find(size);
}

// ---- the update file ----

uint32_t ArchiveSet::updateFamily() const {
    return versionFamily(static_cast<uint32_t>(archives_[0].version));
}

bool ArchiveSet::beginUpdate(const char* path) {
    updatePath_ = path;
    updateTouched_ = false;
    const uint32_t family = updateFamily();
    // Nothing is ever written into an archive without a GRF index.
    if (family == kVersion1Family || family == kVersion2Family) {
        platform::File file;
        uint64_t size = 0;
        if (!file.openForUpdate(path) || !file.size(size)) {
            std::printf("can not open %s for update: %s. Nothing is changed.\n", path,
                        std::strerror(file.lastError()));
            return false;
        }
        updateFile_ = std::move(file);
        updateSize_ = size;
    }
    updating_ = true;
    return true;
}

void ArchiveSet::stopUpdate(bool reportInvalid) {
    if (reportInvalid && updateTouched_) {
        std::printf("%s may no longer be a valid archive: the update stopped before its index was rewritten.\n",
                    updatePath_.c_str());
    }
    updateFile_ = platform::File();
    updating_ = false;
    freeSpace_.reset();
    settleAddedEntries();
}

void ArchiveSet::reportUpdateWriteFailure() {
    std::printf("can not write %s: %s.\n", updatePath_.c_str(), std::strerror(updateFile_.lastError()));
}

bool ArchiveSet::writeUpdate(uint64_t position, const void* bytes, size_t length) {
    updateTouched_ = true;
    if (!updateFile_.writeAt(position, bytes, length)) {
        reportUpdateWriteFailure();
        stopUpdate(true);
        return false;
    }
    updateSize_ = std::max(updateSize_, position + length);
    // Reads through the set see what has been placed.
    archives_[0].size = std::max(archives_[0].size, updateSize_);
    return true;
}

bool ArchiveSet::readUpdateLe32(uint64_t position, uint32_t& value) {
    uint8_t bytes[4];
    if (!updateFile_.readAt(position, bytes, sizeof bytes)) {
        const int error = updateFile_.lastError();
        std::printf("can not read the header of %s: %s.\n", updatePath_.c_str(),
                    error != 0 ? std::strerror(error) : "the file is too short");
        stopUpdate(true);
        return false;
    }
    value = readLe32(bytes);
    return true;
}

// ---- merging ----

UpdateResult ArchiveSet::openForUpdate(const char* patchPath, ArchiveSet& patchSet) {
    if (archives_.size() != 1) {
        if (archives_.empty()) {
            std::printf("can not merge %s: no archive to patch is open.\n", patchPath);
        } else {
            std::printf("can not merge %s: a patch goes into exactly one archive, but %zu are open. "
                        "Nothing is changed.\n", patchPath, archives_.size());
        }
        return UpdateResult::notChanged;
    }
    if (updating_) return UpdateResult::notChanged;
    if (archives_[0].indexDamaged) {
        std::printf("the index of %s is damaged: it is not rewritten. Nothing is changed.\n",
                    archives_[0].path.c_str());
        return UpdateResult::notChanged;
    }
    switch (patchSet.openArchive(patchPath)) {
    case OpenResult::opened:
    case OpenResult::damaged:  // reported; the entries that could be read are merged
        break;
    case OpenResult::rejected: return UpdateResult::notChanged;
    case OpenResult::fatal: return UpdateResult::fatal;
    }
    settleAddedEntries();
    if (!beginUpdate(archives_[0].path.c_str())) return UpdateResult::notChanged;
    // A version-1 archive first puts data that finds no gap where its old index begins.
    appendAtEnd_ = updateFamily() != kVersion1Family;
    return UpdateResult::ok;
}

bool ArchiveSet::putEntryData(const char* name, const uint8_t* data, uint32_t length) {
    if (!updating_) return false;
    const uint32_t family = updateFamily();
    if (family != kVersion1Family && family != kVersion2Family) return true;

    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    if (!encodeEntryData(name, data, length, family, encodeBuffer_, compressedLength, alignedLength)) {
        std::printf("can not compress %s for %s.\n", name, updatePath_.c_str());
        stopUpdate(true);
        return false;
    }
    if (!freeSpace_) freeSpace_ = std::make_unique<FreeSpaceIndex>(spanKeys());

    // The entry this one replaces still counts as used here.
    uint64_t position = freeSpace_->find(alignedLength);
    if (position == 0) {
        if (appendAtEnd_) {
            position = updateSize_;
        } else {
            uint32_t indexOffset = 0;
            if (!readUpdateLe32(30, indexOffset)) return false;
            position = static_cast<uint32_t>(indexOffset + kHeaderSize);
            appendAtEnd_ = true;
        }
    }
    if (position + alignedLength > kFileLimit) {
        std::printf("can not add %s: %s would grow beyond 4 GiB.\n", name, updatePath_.c_str());
        stopUpdate(true);
        return false;
    }
    if (!writeUpdate(position, encodeBuffer_.data(), alignedLength)) return false;

    uint8_t flags = kPlainFlags;
    if (family == kVersion1Family) {
        flags = hasLeadingBlocksExtension(name) ? kVersion1LeadingBlocksFlags : kVersion1MixedFlags;
    }
    const ArchiveEntry record = placedEntry(name, compressedLength, alignedLength, length, flags,
                                            static_cast<uint32_t>(position));
    addOrReplaceEntry(record);
    return true;
}

bool ArchiveSet::finishUpdate() {
    if (!updating_) return true;
    settleAddedEntries();
    const uint32_t family = updateFamily();
    if (family != kVersion1Family && family != kVersion2Family) {
        stopUpdate(false);
        return true;
    }
    const uint32_t count = static_cast<uint32_t>(table_.size());
    size_t rawLength = 0;
    for (const ArchiveEntry& entry : table_) rawLength += strnlen(entry.name, sizeof entry.name) + 1 + 27;
    std::vector<uint8_t> index;
    index.reserve(rawLength);

    uint64_t position = 0;
    uint8_t fields[12];  // indexOffset, countBias, countField (header bytes 30 to 41)
    if (family == kVersion1Family) {
        for (const ArchiveEntry& entry : table_) {
            appendVersion1IndexRecord(index, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
        }
        const uint64_t length = index.size();
        const uint64_t end = updateSize_;
        if (appendAtEnd_) {
            position = end;
        } else {
            uint32_t oldIndexOffset = 0;
            if (!readUpdateLe32(30, oldIndexOffset)) return false;
            const uint64_t oldStart = static_cast<uint32_t>(oldIndexOffset + kHeaderSize);
            // A shorter index is moved so that it still ends the file.
            position = static_cast<int64_t>(length) < static_cast<int64_t>(end) - static_cast<int64_t>(oldStart)
                           ? end - length
                           : oldStart;
        }
        const uint32_t countBias = (count + 7) * kVersion1CountBiasFactor;
        writeLe32(fields + 4, countBias);
        writeLe32(fields + 8, countBias + count + 7);
    } else {
        std::vector<uint8_t> raw;
        raw.reserve(rawLength);
        for (const ArchiveEntry& entry : table_) {
            appendVersion2IndexRecord(raw, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
        }
        uLongf compressedLength = compressBound(raw.size());
        index.resize(8 + compressedLength);
        if (compress(index.data() + 8, &compressedLength, raw.data(), raw.size()) != Z_OK) {
            std::printf("can not compress the index of %s.\n", updatePath_.c_str());
            stopUpdate(true);
            return false;
        }
        index.resize(8 + compressedLength);
        writeLe32(index.data(), static_cast<uint32_t>(compressedLength));
        writeLe32(index.data() + 4, static_cast<uint32_t>(raw.size()));
        const uint64_t wanted = static_cast<uint64_t>(compressedLength) + 8;
        position = wanted > UINT32_MAX ? 0 : findFreeSpace(static_cast<uint32_t>(wanted));
        if (position == 0) position = updateSize_;
        uint32_t countBias = 0;
        if (!readUpdateLe32(34, countBias)) return false;
        writeLe32(fields + 4, countBias);
        writeLe32(fields + 8, count + countBias + 7);
    }
    if (position < kHeaderSize || position - kHeaderSize > UINT32_MAX) {
        std::printf("can not write the index of %s: it would lie beyond 4 GiB.\n", updatePath_.c_str());
        stopUpdate(true);
        return false;
    }
    writeLe32(fields, static_cast<uint32_t>(position - kHeaderSize));
    if (!writeUpdate(position, index.data(), index.size())) return false;
    if (!writeUpdate(30, fields, sizeof fields)) return false;

    if (!updateFile_.close()) {
        reportUpdateWriteFailure();
        stopUpdate(true);
        return false;
    }
    stopUpdate(false);
    return true;
}

UpdateResult ArchiveSet::mergePatch(const char* patchPath) {
    ArchiveSet patch;
    const UpdateResult opened = openForUpdate(patchPath, patch);
    if (opened != UpdateResult::ok) return opened;

    bool skipped = patch.archiveIndexDamaged(0);
    if (patch.entryCount() == 0) {
        stopUpdate(false);  // an empty patch leaves the archive as it is
        return skipped ? UpdateResult::entriesSkipped : UpdateResult::ok;
    }
    for (int i = 0; i < patch.entryCount(); ++i) {
        const ArchiveEntry& entry = patch.entryAt(i);
        if (isDirectory(entry)) continue;
        // By name, as any reader would: with a name twice in the patch, the
        // first one's data is read for both.
        if (!patch.readEntry(entry.name)) {
            skipped = true;  // reported by readEntry; not written into the archive
            continue;
        }
        if (!putEntryData(entry.name, patch.entryData(), patch.entryDataLength())) return UpdateResult::failed;
    }
    if (!finishUpdate()) return UpdateResult::failed;
    return skipped ? UpdateResult::entriesSkipped : UpdateResult::ok;
}
