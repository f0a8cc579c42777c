#include "archive/archive_update.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "archive/grf_format.h"
#include "archive/grf_writer.h"
#include "archive/index_builder.h"
#include "archive/work_pool.h"
#include "codecs/cipher.h"
#include "common/bytes.h"
#include "platform/allocation_faults.h"
#include "platform/file_system.h"
#include "platform/hints.h"
#include "platform/replacement_file.h"

bool indexCanBeRewritten(const ArchiveReader& target, const Reporter& reporter) {
    if (!target.archive(0).indexDamaged) return true;
    reportArchive(reporter, ReportKind::targetIndexDamaged, target.archive(0).path.c_str());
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
    const std::string journal = journalPathOf(realPath_);
    if (kind == ReportKind::journalCreateFailed || kind == ReportKind::updateLeftInvalid) event.detail = journal.c_str();
    report(reporter_, event);
}

namespace {

// Writes inside the old length wait in a batch of up to this many bytes; a
// larger write is saved and made on its own.
constexpr size_t kBatchLimit = 1u << 20;

}  // namespace

void ArchiveUpdate::abandon() {
    if (!open_) return;
    pending_.clear();
    pendingBytes_.clear();
    index_.reset();
    scratch_.reset();
    file_ = platform::File();
    if (touched_) {
        journal_.drop();
        int error = 0;
        const bool putBack = rollBackArchive(realPath_, error) == RollBack::done;
        // An interrupted update that is put back is the caller's to tell.
        if (!putBack) interrupted_ = false;
        if (!interrupted_) reportFile(putBack ? ReportKind::updateRolledBack : ReportKind::updateLeftInvalid);
    }
    gate_.leave();
    open_ = false;
    freeSpace_.reset();
}

bool ArchiveUpdate::stopIfInterrupted() {
    if (!open_ || !interruptRequested(reporter_)) return false;
    interrupted_ = true;
    abandon();
    return true;
}

bool ArchiveUpdate::fail(int error) {
    reportFile(ReportKind::updateWriteFailed, error);
    abandon();
    return false;
}

bool ArchiveUpdate::startJournal() {
    // Readers finish their reads of the index first; new ones wait.
    if (!gate_.enter(realPath_, true)) return fail(gate_.lastError());
    int error = 0;
    bool created = false;
    if (!journal_.begin(realPath_, file_, oldSize_, error, created)) {
        if (created) return fail(error);
        // Nothing at all was written.
        touched_ = false;
        reportFile(ReportKind::journalCreateFailed, error);
        abandon();
        return false;
    }
    return true;
}

bool ArchiveUpdate::saveOldBytes(uint64_t position, uint64_t end) {
    // Whole blocks are saved, so that the journal can tell every state a
    // crash leaves them in.
    position -= position % kJournalBlock;
    end = std::min(end + (kJournalBlock - end % kJournalBlock) % kJournalBlock, oldSize_);
    if (position >= end) return true;
    // The gaps between the ranges saved already.
    auto next = saved_.upper_bound(position);
    uint64_t at = position;
    if (next != saved_.begin()) at = std::max(at, std::prev(next)->second);
    int error = 0;
    while (at < end) {
        const uint64_t gapEnd = next == saved_.end() ? end : std::min(end, next->first);
        if (at < gapEnd && !journal_.save(file_, at, gapEnd - at, error)) return fail(error);
        if (next == saved_.end()) break;
        at = std::max(at, next->second);
        ++next;
    }
    // Record [position, end) as saved, merged with the ranges it touches.
    uint64_t start = position;
    uint64_t stop = end;
    auto first = saved_.upper_bound(start);
    if (first != saved_.begin() && std::prev(first)->second >= start) --first;
    auto last = first;
    while (last != saved_.end() && last->first <= stop) {
        start = std::min(start, last->first);
        stop = std::max(stop, last->second);
        ++last;
    }
    saved_.erase(first, last);
    saved_.emplace(start, stop);
    return true;
}

bool ArchiveUpdate::recordWrites(const PendingWrite* writes, size_t count, const uint8_t* bytes) {
    // A block written twice in one batch is read back from what the first
    // write made of it.
    std::map<uint64_t, std::vector<uint8_t>> changed;
    const auto before = [&](uint64_t start, size_t length, uint8_t* into) {
        const auto hit = changed.find(start);
        if (hit != changed.end()) {
            std::memcpy(into, hit->second.data(), length);
            return true;
        }
        return file_.readAt(start, into, length);
    };
    const auto after = [&](uint64_t start, const uint8_t* block, size_t length) {
        if (count > 1) changed[start].assign(block, block + length);
    };
    int error = 0;
    try {
        for (size_t i = 0; i < count; ++i) {
            const PendingWrite& w = writes[i];
            if (!journal_.recordWrite(w.position, bytes + w.offset, w.length, before, after, error)) return fail(error);
        }
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    return true;
}

bool ArchiveUpdate::writePending() {
    if (pending_.empty()) return true;
    for (const PendingWrite& w : pending_) {
        if (!saveOldBytes(w.position, w.position + w.length)) return false;
    }
    if (!recordWrites(pending_.data(), pending_.size(), pendingBytes_.data())) return false;
    int error = 0;
    if (!journal_.flush(error)) return fail(error);
    for (const PendingWrite& w : pending_) {
        if (!file_.writeAt(w.position, pendingBytes_.data() + w.offset, w.length)) return fail(file_.lastError());
    }
    pending_.clear();
    pendingBytes_.clear();
    return true;
}

bool ArchiveUpdate::write(uint64_t position, const void* bytes, size_t length) {
    if (stopIfInterrupted()) return false;
    touched_ = true;
    if (!journal_.isOpen() && !startJournal()) return false;
    const uint64_t end = position + length;
    if (position >= oldSize_) {
        // Nothing old is overwritten; only a batched write to the same place must go first.
        if (!pending_.empty() && position < pendingHigh_ && end > pendingLow_ && !writePending()) return false;
        if (!file_.writeAt(position, bytes, length)) return fail(file_.lastError());
    } else if (length > kBatchLimit) {
        int error = 0;
        if (!writePending() || !saveOldBytes(position, end)) return false;
        const PendingWrite alone{position, 0, length};
        if (!recordWrites(&alone, 1, static_cast<const uint8_t*>(bytes))) return false;
        if (!journal_.flush(error)) return fail(error);
        if (!file_.writeAt(position, bytes, length)) return fail(file_.lastError());
    } else {
        if (pendingBytes_.size() + length > kBatchLimit && !writePending()) return false;
        try {
            platform::checkAllocation();
            if (pendingBytes_.capacity() == 0) pendingBytes_.reserve(kBatchLimit);
            const uint8_t* from = static_cast<const uint8_t*>(bytes);
            pending_.push_back({position, pendingBytes_.size(), length});
            pendingBytes_.insert(pendingBytes_.end(), from, from + length);
        } catch (const std::bad_alloc&) {
            return fail(ENOMEM);
        }
        pendingLow_ = pending_.size() == 1 ? position : std::min(pendingLow_, position);
        pendingHigh_ = pending_.size() == 1 ? end : std::max(pendingHigh_, end);
    }
    size_ = std::max(size_, end);
    return true;
}

bool ArchiveUpdate::checkEntriesAgainstIndex(uint64_t indexEnd) {
    for (const TableEntry& entry : target_.entries()) {
        if (isDirectory(entry)) continue;
        const uint64_t start = entry.offset;
        const uint64_t end = start + entry.alignedLength;
        if (end > size_ || (start < indexEnd && end > oldIndexStart_)) {
            reportEntry(reporter_, ReportKind::targetEntryOutside, path_.c_str(), entry.name);
            return false;
        }
    }
    return true;
}

bool ArchiveUpdate::openForUpdate(bool appendAtEnd) {
    const OpenedArchive& archive = target_.archive(0);
    path_ = archive.path;
    // The journal and the gate are the real file's, whatever name leads to it.
    realPath_ = platform::realFilePath(path_);
    family_ = versionFamily(static_cast<uint32_t>(archive.version));
    touched_ = false;
    appendAtEnd_ = appendAtEnd;
    replaced_.clear();
    added_.clear();
    index_.reset();
    settledTable_ = 0;
    settledName_.clear();
    settledOutOfOrder_ = false;
    indexSpans_.clear();
    scratch_.reset();
    scratchLength_ = 0;
    scratchError_ = 0;
    keepOnly_ = false;
    // Nothing is ever written into an archive without a GRF index.
    if (!hasGrfIndex(family_)) {
        open_ = true;
        return true;
    }
    platform::File file;
    if (!file.openForUpdate(realPath_) || !file.size(size_)) {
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
        uint8_t sizes[kVersion2IndexHead];
        if (oldIndexStart_ + sizeof sizes > size_ || !file.readAt(oldIndexStart_, sizes, sizeof sizes)) {
            reportFile(ReportKind::updateReadFailed, file.lastError());
            return false;
        }
        indexEnd = version2IndexEnd(oldIndexStart_, readLe32(sizes));
    }
    if (!checkEntriesAgainstIndex(indexEnd)) return false;
    oldSize_ = size_;
    saved_.clear();
    pending_.clear();
    pendingBytes_.clear();
    file_ = std::move(file);
    open_ = true;
    return true;
}

std::vector<uint64_t> ArchiveUpdate::finalSpans() const {
    std::vector<uint64_t> spans;
    spans.reserve(target_.entryCount() + added_.size());
    forEachFinalEntry([&spans](const TableEntry& entry) {
        if (!isDirectory(entry)) spans.push_back(FreeSpaceIndex::key(entry.offset, entry.alignedLength));
    });
    return spans;
}

uint32_t ArchiveUpdate::findFreeSpace(uint32_t size) {
    if (!freeSpace_) {
        platform::checkAllocation();
        freeSpace_ = std::make_unique<FreeSpaceIndex>(finalSpans());
        platform::releaseFreedMemory();
    }
    return freeSpace_->find(size);
}

uint32_t ArchiveUpdate::findIndexSpace(uint32_t size) const {
    // Without placements before it (an entry removal), the index's is the
    // only request: one pass over the spans sorted while it deflated answers it.
    return freeSpace_ ? freeSpace_->find(size) : findFreeSpaceInSorted(indexSpans_, size);
}

void ArchiveUpdate::addOrReplaceEntry(const ArchiveEntry& record) {
    // A record the new index holds already changes: it is built again at the end.
    if (index_ && std::strcmp(record.name, settledName_.c_str()) < 0) settledOutOfOrder_ = true;
    // The record this one replaces, wherever it is kept: a table entry gets a
    // replacement record of its own the first time.
    ArchiveEntry* replaced = nullptr;
    const int64_t position = target_.findPosition(record.name);
    if (position >= 0) {
        const uint32_t at = static_cast<uint32_t>(position);
        replaced = &replaced_.try_emplace(at, toArchiveEntry(target_.entryAt(at))).first->second;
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
    if (!hasGrfIndex(family_)) return true;

    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    bool encoded = false;
    try {
        platform::checkAllocation();
        encoded = encodeEntryData(name, data, length, family_, encoded_, compressedLength, alignedLength);
    } catch (const std::bad_alloc&) {
        encoded = false;  // no memory for the compressed bytes
    }
    if (!encoded) {
        reportEntry(reporter_, ReportKind::entryCompressFailed, path_.c_str(), name);
        abandon();
        return false;
    }
    // The entry this one replaces still counts as used here.
    uint64_t position = 0;
    try {
        position = findFreeSpace(alignedLength);
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);  // no memory for the free space's index
    }
    if (position == 0) {
        if (appendAtEnd_) {
            position = size_;
        } else {
            position = oldIndexStart_;
            appendAtEnd_ = true;
        }
    }
    if (position + alignedLength > kArchiveSizeLimit) {
        reportEntry(reporter_, ReportKind::archiveTooLarge, path_.c_str(), name);
        abandon();
        return false;
    }
    if (!write(position, encoded_.data(), alignedLength)) return false;

    const uint8_t flags = placedFileFlags(family_, name, Placement::inPlace);
    try {
        addOrReplaceEntry(
            placedEntry(name, compressedLength, alignedLength, length, flags, static_cast<uint32_t>(position)));
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);  // no memory for the entry's record
    }
    return true;
}

void ArchiveUpdate::keepOnly(std::vector<uint32_t> positions) {
    if (index_) settledOutOfOrder_ = true;
    keepOnly_ = true;
    kept_ = std::move(positions);
    freeSpace_.reset();
}

template <typename Visit>
void ArchiveUpdate::forEachFinalEntry(Visit visit) const {
    const std::vector<TableEntry>& table = target_.entries();
    if (keepOnly_) {
        for (const uint32_t position : kept_) visit(table[position]);
        return;
    }
    // The table in name order, with replaced records in their places and the
    // added names merged in: one pass over the three, each in order.
    auto added = added_.begin();
    auto replaced = replaced_.begin();
    for (size_t i = 0; i < table.size(); ++i) {
        while (added != added_.end() && std::strcmp(added->second.name, table[i].name) < 0) {
            visit(added->second);
            ++added;
        }
        if (replaced != replaced_.end() && replaced->first == i) {
            visit(replaced->second);
            ++replaced;
        } else {
            visit(table[i]);
        }
    }
    for (; added != added_.end(); ++added) visit(added->second);
}

namespace {

// A version-2 index of at least this many bytes inflated puts its stream in
// a scratch file while it is deflated, rather than beside the table and the
// free space in memory, and is copied from there to its place at the end.
constexpr uint64_t kSpillFrom = uint64_t{4} << 20;
// The pieces it is copied in.
constexpr size_t kCopyPiece = size_t{1} << 20;

}  // namespace

bool ArchiveUpdate::startIndex() {
    if (index_) return true;
    uint64_t rawLength = 0;
    forEachFinalEntry([&](const TableEntry& entry) { rawLength += indexRecordLength(family_, entry); });
    index_ = std::make_unique<IndexBuilder>();
    scratchLength_ = 0;
    if (family_ == kVersion2Family && rawLength >= kSpillFrom) {
        if (!scratch_) {
            // Without a scratch file the stream stays in memory.
            scratch_ = std::make_unique<platform::ReplacementFile>();
            if (!scratch_->begin(path_)) scratch_.reset();
        }
        if (scratch_) {
            index_->spill = [this](const uint8_t* bytes, size_t length) {
                if (!scratch_->file().writeAt(scratchLength_, bytes, length)) {
                    scratchError_ = scratch_->file().lastError();
                    return false;
                }
                scratchLength_ += length;
                return true;
            };
        }
    }
    beginIndex(*index_, family_, rawLength, IndexDeflate::oneStreamAside);
    settledTable_ = 0;
    settledName_.clear();
    return !index_->failed;
}

void ArchiveUpdate::addSettledRecords(const char* below) {
    IndexBuilder& builder = *index_;
    // The table holds absolute offsets; the index counts from the end of the header.
    const auto add = [&builder](const TableEntry& entry) {
        addIndexRecord(builder, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
    };
    const std::vector<TableEntry>& table = target_.entries();
    if (keepOnly_) {
        for (; settledTable_ < kept_.size(); ++settledTable_) add(table[kept_[settledTable_]]);
        return;
    }
    // The order of forEachFinalEntry, resumed where the last call stopped.
    auto added = added_.lower_bound(settledName_);
    auto replaced = replaced_.lower_bound(static_cast<uint32_t>(std::min<size_t>(settledTable_, UINT32_MAX)));
    for (;;) {
        const bool tableLeft = settledTable_ < table.size();
        const bool addedLeft = added != added_.end();
        if (!tableLeft && !addedLeft) return;
        const bool fromAdded =
            addedLeft && (!tableLeft || std::strcmp(added->second.name, table[settledTable_].name) < 0);
        const bool fromReplaced = !fromAdded && replaced != replaced_.end() && replaced->first == settledTable_;
        const TableEntry entry = fromAdded      ? TableEntry(added->second)
                                 : fromReplaced ? TableEntry(replaced->second)
                                                : table[settledTable_];
        if (below != nullptr && std::strcmp(entry.name, below) >= 0) return;
        add(entry);
        if (fromAdded) {
            ++added;
        } else {
            if (fromReplaced) ++replaced;
            ++settledTable_;
        }
    }
}

void ArchiveUpdate::settleBelow(const char* name) {
    if (!open_ || keepOnly_ || settledOutOfOrder_) return;
    if (!hasGrfIndex(family_)) return;
    if (index_ && std::strcmp(name, settledName_.c_str()) <= 0) return;
    try {
        platform::checkAllocation();
        if (!startIndex()) {
            settledOutOfOrder_ = true;  // built again at the end, where a failure is reported
            return;
        }
        addSettledRecords(name);
        settledName_ = name;
    } catch (const std::bad_alloc&) {
        settledOutOfOrder_ = true;
    }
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

bool ArchiveUpdate::copyScratch(uint64_t position) {
    std::vector<uint8_t> piece;
    try {
        platform::checkAllocation();
        piece.resize(static_cast<size_t>(std::min<uint64_t>(kCopyPiece, scratchLength_)));
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    for (uint64_t at = 0; at < scratchLength_;) {
        const size_t now = static_cast<size_t>(std::min<uint64_t>(piece.size(), scratchLength_ - at));
        if (!scratch_->file().readAt(at, piece.data(), now)) {
            const int error = scratch_->file().lastError();
            return fail(error != 0 ? error : EIO);
        }
        if (!write(position + at, piece.data(), now)) return false;
        at += now;
    }
    return true;
}

bool ArchiveUpdate::finishUpdate() {
    if (!open_) return true;
    if (!hasGrfIndex(family_)) {
        open_ = false;
        return true;
    }
    // The batch of writes goes out first: its bytes are not held beside the
    // new index.
    if (!writePending()) return false;
    std::vector<uint8_t>().swap(pendingBytes_);
    platform::releaseFreedMemory();
    if (settledOutOfOrder_) index_.reset();
    std::vector<uint8_t> block;
    bool built = false;
    bool spilled = false;  // the stream is in the scratch file, behind the block's two lengths
    uint32_t count = 0;
    try {
        platform::checkAllocation();
        if (startIndex()) {
            {
                // Without placements (an entry removal) the index's place is
                // chosen from the sorted spans: sorted here while the records
                // are added and deflated.
                const bool wantSpans = !freeSpace_ && family_ == kVersion2Family;
                bool spansFailed = false;
                {
                    WorkPool spans(wantSpans && threadsToUse(0) > 1 ? 1 : 0, 1);
                    if (wantSpans) {
                        spans.submit([this, &spansFailed] {
                            try {
                                indexSpans_ = finalSpans();
                                sortSpanKeys(indexSpans_);
                            } catch (const std::bad_alloc&) {
                                spansFailed = true;
                            }
                        });
                    }
                    addSettledRecords(nullptr);
                }
                if (spansFailed) throw std::bad_alloc();
            }
            built = finishIndex(*index_, block);
            count = index_->count;
            spilled = static_cast<bool>(index_->spill);
        }
    } catch (const std::bad_alloc&) {
        built = false;  // no memory for the index
    }
    index_.reset();
    if (scratchError_ != 0) return fail(scratchError_);
    if (!built) {
        reportFile(ReportKind::indexCompressFailed);
        abandon();
        return false;
    }
    const uint64_t indexLength = block.size() + (spilled ? scratchLength_ : 0);

    uint64_t position = 0;
    if (family_ == kVersion1Family) {
        // A version-1 index must end the file.
        const int64_t length = static_cast<int64_t>(indexLength);
        const int64_t end = static_cast<int64_t>(size_);
        const int64_t oldStart = static_cast<int64_t>(oldIndexStart_);
        if (appendAtEnd_) {
            position = size_;
        } else {
            // A shorter index is moved so that it still ends the file.
            position = length < end - oldStart ? static_cast<uint64_t>(end - length) : oldIndexStart_;
        }
    } else {
        const uint64_t wanted = indexLength;
        position = wanted > UINT32_MAX ? 0 : findIndexSpace(static_cast<uint32_t>(wanted));
        if (position == 0) position = size_;
    }
    if (position < kHeaderSize || position - kHeaderSize > UINT32_MAX) {
        reportFile(ReportKind::indexBeyondLimit);
        abandon();
        return false;
    }
    uint8_t fields[kIndexFieldsLength];
    indexHeaderFields(fields, family_, static_cast<uint32_t>(position - kHeaderSize), count, countBias_);
    if (!write(position, block.data(), block.size())) return false;
    if (spilled && !copyScratch(position + block.size())) return false;
    scratch_.reset();
    // The length the update leaves is known before its last writes.
    int lengthError = 0;
    if (!journal_.recordNewLength(size_, lengthError)) return fail(lengthError);
    if (!write(kIndexOffsetField, fields, sizeof fields)) return false;
    if (!writePending()) return false;
    if (!file_.flush() || !file_.close()) return fail(file_.lastError());
    // The last moment at which an interrupt still puts the archive back.
    if (stopIfInterrupted()) return false;
    // The archive is complete on the disk: the journal goes.
    int error = 0;
    if (!journal_.closeAndRemove(error)) return fail(error);
    gate_.leave();
    open_ = false;
    freeSpace_.reset();
    commitToReader();
    return true;
}
