#include "archive/patch_merge.h"

#include <cstring>
#include <optional>

#include "archive/grf_format.h"

namespace varnol {

namespace {

// Why an update closed before its end.
UpdateResult stopped(const ArchiveUpdate& update) {
    return update.wasInterrupted() ? UpdateResult::interrupted : UpdateResult::failed;
}

// The first file entry of that name in the reader's table: a directory of
// the same name has no data to give.
const TableEntry* firstFileNamed(const ArchiveReader& reader, const char* name) {
    const int64_t first = reader.findPosition(name);
    if (first < 0) return nullptr;
    for (size_t i = static_cast<size_t>(first); i < reader.entryCount(); ++i) {
        const TableEntry& entry = reader.entryAt(i);
        if (std::strcmp(entry.name, name) != 0) break;
        if (!isDirectory(entry)) return &entry;
    }
    return nullptr;
}

// The target must be a single archive whose index can be rewritten.
bool canMergeInto(ArchiveReader& target, const char* patchPath, const Reporter& reporter) {
    if (target.archiveCount() != 1) {
        const ReportKind kind = target.archiveCount() == 0 ? ReportKind::noTargetArchive : ReportKind::tooManyTargets;
        reportArchiveCount(reporter, kind, patchPath, static_cast<uint64_t>(target.archiveCount()));
        return false;
    }
    return indexCanBeRewritten(target, reporter);
}

// Opens the patch: the result to end with when it cannot be merged.
std::optional<UpdateResult> openPatch(ArchiveReader& patch, const char* patchPath) {
    switch (patch.open(patchPath)) {
    case OpenResult::opened:
    case OpenResult::damaged:  // reported; the entries that could be read are merged
        break;
    case OpenResult::rejected:
    case OpenResult::busy: return UpdateResult::notChanged;
    case OpenResult::fatal: return UpdateResult::fatal;
    }
    return std::nullopt;
}

uint64_t fileBytesOf(const ArchiveReader& patch) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < patch.entryCount(); ++i) {
        const TableEntry& entry = patch.entryAt(i);
        if (!isDirectory(entry)) bytes += entry.realLength;
    }
    return bytes;
}

// Puts the patch's file entries into the open update, in table order.
class EntryMerge {
public:
    EntryMerge(ArchiveReader& patch, ArchiveUpdate& update, const Reporter& reporter, MergeCancel onCancel)
        : patch_(patch), update_(update), reporter_(reporter), onCancel_(onCancel), bytesTotal_(fileBytesOf(patch)) {}

    // The result of a merge that ended early, or none once every entry is in.
    std::optional<UpdateResult> run() {
        const size_t count = patch_.entryCount();
        for (size_t i = 0; i < count; ++i) {
            if (update_.stopIfInterrupted()) return UpdateResult::interrupted;
            if (cancelRequested(reporter_)) return cancelled();
            const TableEntry& entry = patch_.entryAt(i);
            reportProgress(reporter_, i + 1, count, bytesDone_, bytesTotal_);
            if (!isDirectory(entry) && !merge(entry)) return stopped(update_);
        }
        return std::nullopt;
    }

    bool skipped() const { return skipped_; }

private:
    UpdateResult cancelled() {
        if (onCancel_ == MergeCancel::rollBack) {
            update_.abandon();  // reports the archive put back as it was
            return UpdateResult::cancelled;
        }
        return update_.finishUpdate() ? UpdateResult::cancelled : stopped(update_);
    }

    // False when the update cannot go on.
    bool merge(const TableEntry& entry) {
        // The patch's table is in name order: what lies below this name is
        // final, and its part of the new index is deflated while this entry
        // is read, compressed and placed.
        update_.settleBelow(entry.name);
        // By name, as any reader would: with a file name twice in the patch,
        // the first file's data is read for both.
        const TableEntry* named = firstFileNamed(patch_, entry.name);
        if (named == nullptr || !patch_.readEntry(*named, data_)) {
            skipped_ = true;  // reported by readEntry; not written into the archive
            return true;
        }
        if (!update_.putEntryData(entry.name, data_.bytes.get(), data_.length)) return false;
        bytesDone_ += entry.realLength;
        return true;
    }

    ArchiveReader& patch_;
    ArchiveUpdate& update_;
    const Reporter& reporter_;
    const MergeCancel onCancel_;
    const uint64_t bytesTotal_;
    uint64_t bytesDone_ = 0;
    EntryBuffer data_;
    bool skipped_ = false;
};

}  // namespace

UpdateResult mergePatch(ArchiveReader& target, const char* patchPath, const Reporter& reporter, MergeCancel onCancel) {
    if (!canMergeInto(target, patchPath, reporter)) return UpdateResult::notChanged;
    ArchiveReader patch(reporter);
    if (const std::optional<UpdateResult> notOpened = openPatch(patch, patchPath)) return *notOpened;
    ArchiveUpdate update(target, reporter);
    // A version-1 archive first puts data that finds no gap where its old index begins.
    const bool version1 = versionFamily(static_cast<uint32_t>(target.archive(0).version)) == kVersion1Family;
    if (!update.openForUpdate(!version1)) return UpdateResult::notChanged;

    const bool indexDamaged = patch.archive(0).indexDamaged;
    if (patch.entryCount() == 0) {
        update.abandon();  // an empty patch leaves the archive as it is
        return indexDamaged ? UpdateResult::entriesSkipped : UpdateResult::ok;
    }
    EntryMerge merge(patch, update, reporter, onCancel);
    if (const std::optional<UpdateResult> ended = merge.run()) return *ended;
    if (!update.finishUpdate()) return stopped(update);
    return indexDamaged || merge.skipped() ? UpdateResult::entriesSkipped : UpdateResult::ok;
}

}  // namespace varnol
