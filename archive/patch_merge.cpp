#include "archive/patch_merge.h"

#include <cstring>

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

}  // namespace

UpdateResult mergePatch(ArchiveReader& target, const char* patchPath, const Reporter& reporter,
                        MergeCancel onCancel) {
    if (target.archiveCount() != 1) {
        const ReportKind kind = target.archiveCount() == 0 ? ReportKind::noTargetArchive : ReportKind::tooManyTargets;
        reportArchiveCount(reporter, kind, patchPath, static_cast<uint64_t>(target.archiveCount()));
        return UpdateResult::notChanged;
    }
    if (!indexCanBeRewritten(target, reporter)) return UpdateResult::notChanged;
    ArchiveReader patch(reporter);
    switch (patch.open(patchPath)) {
    case OpenResult::opened:
    case OpenResult::damaged:  // reported; the entries that could be read are merged
        break;
    case OpenResult::rejected:
    case OpenResult::busy: return UpdateResult::notChanged;
    case OpenResult::fatal: return UpdateResult::fatal;
    }
    ArchiveUpdate update(target, reporter);
    // A version-1 archive first puts data that finds no gap where its old index begins.
    const bool version1 = versionFamily(static_cast<uint32_t>(target.archive(0).version)) == kVersion1Family;
    if (!update.openForUpdate(!version1)) return UpdateResult::notChanged;

    bool skipped = patch.archive(0).indexDamaged;
    const size_t count = patch.entryCount();
    if (count == 0) {
        update.abandon();  // an empty patch leaves the archive as it is
        return skipped ? UpdateResult::entriesSkipped : UpdateResult::ok;
    }
    uint64_t bytesTotal = 0;
    for (size_t i = 0; i < count; ++i) bytesTotal += isDirectory(patch.entryAt(i)) ? 0 : patch.entryAt(i).realLength;
    uint64_t bytesDone = 0;
    EntryBuffer data;
    for (size_t i = 0; i < count; ++i) {
        if (update.stopIfInterrupted()) return UpdateResult::interrupted;
        if (cancelRequested(reporter)) {
            if (onCancel == MergeCancel::rollBack) {
                update.abandon();  // reports the archive put back as it was
                return UpdateResult::cancelled;
            }
            return update.finishUpdate() ? UpdateResult::cancelled : stopped(update);
        }
        const TableEntry& entry = patch.entryAt(i);
        reportProgress(reporter, i + 1, count, bytesDone, bytesTotal);
        if (isDirectory(entry)) continue;
        // The patch's table is in name order: what lies below this name is
        // final, and its part of the new index is deflated while this entry
        // is read, compressed and placed.
        update.settleBelow(entry.name);
        // By name, as any reader would: with a file name twice in the patch,
        // the first file's data is read for both.
        const TableEntry* named = firstFileNamed(patch, entry.name);
        if (named == nullptr || !patch.readEntry(*named, data)) {
            skipped = true;  // reported by readEntry; not written into the archive
            continue;
        }
        if (!update.putEntryData(entry.name, data.bytes.get(), data.length)) return stopped(update);
        bytesDone += entry.realLength;
    }
    if (!update.finishUpdate()) return stopped(update);
    return skipped ? UpdateResult::entriesSkipped : UpdateResult::ok;
}

}  // namespace varnol
