#include "archive/archive_update.h"

#include <algorithm>
#include <cstring>

#include "archive/grf_format.h"
#include "archive/grf_writer.h"
#include "codecs/cipher.h"
#include "common/bytes.h"

bool indexCanBeRewritten(const ArchiveReader& target, const Reporter& reporter) {
    if (!target.archive(0).indexDamaged) return true;
    Report event;
    event.kind = ReportKind::targetIndexDamaged;
    event.file = target.archive(0).path.c_str();
    report(reporter, event);
    return false;
}

ArchiveUpdate::ArchiveUpdate(ArchiveReader& target, const Reporter& reporter)
    : target_(target), reporter_(reporter) {}

ArchiveUpdate::~ArchiveUpdate() {
    if (open_) abandon();
}

void ArchiveUpdate::reportFile(ReportKind kind, int error) {
    Report event;
    event.kind = kind;
    event.file = path_.c_str();
    event.error = error;
    report(reporter_, event);
}

void ArchiveUpdate::abandon() {
    if (!open_) return;
    if (touched_) reportFile(ReportKind::updateLeftInvalid);
    file_ = platform::File();
    open_ = false;
    freeSpace_.reset();
}

bool ArchiveUpdate::write(uint64_t position, const void* bytes, size_t length) {
    touched_ = true;
    if (!file_.writeAt(position, bytes, length)) {
        reportFile(ReportKind::updateWriteFailed, file_.lastError());
        abandon();
        return false;
    }
    size_ = std::max(size_, position + length);
    return true;
}

bool ArchiveUpdate::checkEntriesAgainstIndex(uint64_t indexEnd) {
    for (const ArchiveEntry& entry : target_.entries()) {
        if (isDirectory(entry)) continue;
        const uint64_t start = entry.offset;
        const uint64_t end = start + entry.alignedLength;
        if (end > size_ || (start < indexEnd && end > oldIndexStart_)) {
            Report event;
            event.kind = ReportKind::targetEntryOutside;
            event.file = path_.c_str();
            event.entry = entry.name;
            report(reporter_, event);
            return false;
        }
    }
    return true;
}

bool ArchiveUpdate::openForUpdate(bool appendAtEnd) {
    const OpenedArchive& archive = target_.archive(0);
    path_ = archive.path;
    family_ = versionFamily(static_cast<uint32_t>(archive.version));
    touched_ = false;
    appendAtEnd_ = appendAtEnd;
    replaced_.clear();
    added_.clear();
    keepOnly_ = false;
    // Nothing is ever written into an archive without a GRF index.
    if (family_ != kVersion1Family && family_ != kVersion2Family) {
        open_ = true;
        return true;
    }
    platform::File file;
    if (!file.openForUpdate(path_) || !file.size(size_)) {
        reportFile(ReportKind::updateOpenFailed, file.lastError());
        return false;
    }
    uint8_t header[kHeaderSize];
    if (!file.readAt(0, header, sizeof header)) {
        reportFile(ReportKind::updateReadFailed, file.lastError());
        return false;
    }
    const GrfHeader fields = parseGrfHeader(header);
    oldIndexStart_ = kHeaderSize + static_cast<uint64_t>(fields.indexOffset);
    countBias_ = fields.countBias;
    // A version-1 index runs to the end of the file; a version-2 one is its
    // two lengths and the compressed records.
    uint64_t indexEnd = size_;
    if (family_ == kVersion2Family) {
        uint8_t sizes[8];
        if (oldIndexStart_ + sizeof sizes > size_ || !file.readAt(oldIndexStart_, sizes, sizeof sizes)) {
            reportFile(ReportKind::updateReadFailed, file.lastError());
            return false;
        }
        indexEnd = oldIndexStart_ + 8 + readLe32(sizes);
    }
    if (!checkEntriesAgainstIndex(indexEnd)) return false;
    file_ = std::move(file);
    open_ = true;
    return true;
}

uint32_t ArchiveUpdate::findFreeSpace(uint32_t size) {
    if (!freeSpace_) {
        std::vector<uint64_t> spans;
        spans.reserve(target_.entryCount() + added_.size());
        forEachFinalEntry([&spans](const ArchiveEntry& entry) {
            if (!isDirectory(entry)) spans.push_back(FreeSpaceIndex::key(entry.offset, entry.alignedLength));
        });
        freeSpace_ = std::make_unique<FreeSpaceIndex>(std::move(spans));
    }
    return freeSpace_->find(size);
}

void ArchiveUpdate::addOrReplaceEntry(const ArchiveEntry& record) {
    // The record this one replaces, wherever it is kept: a table entry gets a
    // replacement record of its own the first time.
    ArchiveEntry* replaced = nullptr;
    const int64_t position = target_.findPosition(record.name);
    if (position >= 0) {
        const uint32_t at = static_cast<uint32_t>(position);
        replaced = &replaced_.try_emplace(at, target_.entryAt(at)).first->second;
    } else if (const auto hit = added_.find(record.name); hit != added_.end()) {
        replaced = &hit->second;
    }
    if (replaced != nullptr) {
        // The old place becomes free only now, after the new one was chosen.
        if (freeSpace_ && !isDirectory(*replaced)) freeSpace_->erase(replaced->offset, replaced->alignedLength);
        const uint8_t archiveIndex = replaced->archiveIndex;
        *replaced = record;
        replaced->archiveIndex = archiveIndex;
    } else {
        ArchiveEntry entry = record;
        entry.archiveIndex = 0;
        added_.emplace(entry.name, entry);
    }
    if (freeSpace_ && !isDirectory(record)) freeSpace_->insert(record.offset, record.alignedLength);
}

bool ArchiveUpdate::putEntryData(const char* name, const uint8_t* data, uint32_t length) {
    if (!open_) return false;
    if (family_ != kVersion1Family && family_ != kVersion2Family) return true;

    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    if (!encodeEntryData(name, data, length, family_, encoded_, compressedLength, alignedLength)) {
        Report event;
        event.kind = ReportKind::entryCompressFailed;
        event.entry = name;
        event.file = path_.c_str();
        report(reporter_, event);
        abandon();
        return false;
    }
    // The entry this one replaces still counts as used here.
    uint64_t position = findFreeSpace(alignedLength);
    if (position == 0) {
        if (appendAtEnd_) {
            position = size_;
        } else {
            position = oldIndexStart_;
            appendAtEnd_ = true;
        }
    }
    if (position + alignedLength > kArchiveSizeLimit) {
        Report event;
        event.kind = ReportKind::archiveTooLarge;
        event.entry = name;
        event.file = path_.c_str();
        report(reporter_, event);
        abandon();
        return false;
    }
    if (!write(position, encoded_.data(), alignedLength)) return false;

    uint8_t flags = kPlainFlags;
    if (family_ == kVersion1Family) {
        flags = hasLeadingBlocksExtension(name) ? kVersion1LeadingBlocksFlags : kVersion1MixedFlags;
    }
    addOrReplaceEntry(placedEntry(name, compressedLength, alignedLength, length, flags, static_cast<uint32_t>(position)));
    return true;
}

void ArchiveUpdate::keepOnly(std::vector<uint32_t> positions) {
    keepOnly_ = true;
    kept_ = std::move(positions);
    freeSpace_.reset();
}

template <typename Visit>
void ArchiveUpdate::forEachFinalEntry(Visit visit) const {
    const std::vector<ArchiveEntry>& table = target_.entries();
    if (keepOnly_) {
        for (const uint32_t position : kept_) visit(table[position]);
        return;
    }
    // The table in name order, with replaced records in their places and the
    // added names merged in.
    std::vector<std::pair<uint32_t, const ArchiveEntry*>> replacements;
    replacements.reserve(replaced_.size());
    for (const auto& [position, entry] : replaced_) replacements.emplace_back(position, &entry);
    std::sort(replacements.begin(), replacements.end());
    auto replacement = replacements.begin();
    auto added = added_.begin();
    for (size_t i = 0; i < table.size(); ++i) {
        while (added != added_.end() && std::strcmp(added->second.name, table[i].name) < 0) {
            visit(added->second);
            ++added;
        }
        if (replacement != replacements.end() && replacement->first == i) {
            visit(*replacement->second);
            ++replacement;
        } else {
            visit(table[i]);
        }
    }
    for (; added != added_.end(); ++added) visit(added->second);
}

void ArchiveUpdate::commitToReader() {
    if (keepOnly_) {
        std::vector<bool> keep(target_.entryCount(), false);
        for (const uint32_t position : kept_) keep[position] = true;
        std::vector<uint32_t> gone;
        for (uint32_t i = 0; i < keep.size(); ++i) {
            if (!keep[i]) gone.push_back(i);
        }
        target_.eraseEntries(gone);
    } else {
        for (const auto& [position, entry] : replaced_) target_.replaceEntry(position, entry);
        std::vector<ArchiveEntry> added;
        added.reserve(added_.size());
        for (const auto& [name, entry] : added_) added.push_back(entry);
        target_.insertEntries(added);
    }
    target_.setArchiveSize(0, size_);
}

bool ArchiveUpdate::finishUpdate() {
    if (!open_) return true;
    if (family_ != kVersion1Family && family_ != kVersion2Family) {
        open_ = false;
        return true;
    }
    size_t rawLength = 0;
    uint32_t count = 0;
    forEachFinalEntry([&](const ArchiveEntry& entry) {
        rawLength += strnlen(entry.name, sizeof entry.name) + 1 + 27;
        ++count;
    });
    IndexBuilder builder;
    beginIndex(builder, family_, rawLength);
    forEachFinalEntry([&builder](const ArchiveEntry& entry) {
        addIndexRecord(builder, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
    });
    std::vector<uint8_t> block;
    if (!finishIndex(builder, block)) {
        reportFile(ReportKind::indexCompressFailed);
        abandon();
        return false;
    }

    uint64_t position = 0;
    if (family_ == kVersion1Family) {
        // A version-1 index must end the file.
        const int64_t length = static_cast<int64_t>(block.size());
        const int64_t end = static_cast<int64_t>(size_);
        const int64_t oldStart = static_cast<int64_t>(oldIndexStart_);
        if (appendAtEnd_) {
            position = size_;
        } else {
            // A shorter index is moved so that it still ends the file.
            position = length < end - oldStart ? static_cast<uint64_t>(end - length) : oldIndexStart_;
        }
    } else {
        const uint64_t wanted = block.size();
        position = wanted > UINT32_MAX ? 0 : findFreeSpace(static_cast<uint32_t>(wanted));
        if (position == 0) position = size_;
    }
    if (position < kHeaderSize || position - kHeaderSize > UINT32_MAX) {
        reportFile(ReportKind::indexBeyondLimit);
        abandon();
        return false;
    }
    uint8_t fields[12];
    indexHeaderFields(fields, family_, static_cast<uint32_t>(position - kHeaderSize), count, countBias_);
    if (!write(position, block.data(), block.size())) return false;
    if (!write(30, fields, sizeof fields)) return false;
    if (!file_.close()) {
        reportFile(ReportKind::updateWriteFailed, file_.lastError());
        abandon();
        return false;
    }
    open_ = false;
    freeSpace_.reset();
    commitToReader();
    return true;
}
