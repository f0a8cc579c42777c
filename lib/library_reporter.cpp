/*
 * Turns what the engine reports into calls on the caller's callbacks and its results into C API
 * status codes. The engine is given a Reporter whose functions lead back to one LibraryReporter,
 * which remembers the last report, the last message, a cancel and a few counts. After an operation
 * the status methods combine the engine's result with that memory. The memory lasts until it is
 * cleared, so an operation that wants a status of its own has to call forget() first.
 */
#include "lib/library_reporter.h"

#include <new>

#include "reports/report_text.h"

namespace varnol {

// The callback table is copied, so the caller's struct needn't outlive this call. With a null
// pointer the callbacks stay null, and each is tested before it is called.
LibraryReporter::LibraryReporter(const varnol_callbacks* callbacks) {
    if (callbacks != nullptr) callbacks_ = *callbacks;
}

// The lambdas capture nothing, so they can serve as plain function pointers; the object travels in
// context instead. Copies of the result all share this object's state.
Reporter LibraryReporter::reporter() {
    Reporter result;
    result.context = this;
    result.report = [](void* self, const Report& report) { static_cast<LibraryReporter*>(self)->take(report); };
    result.progress = [](void* context, uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal) {
        // For example, done 0 of 0 with 512 of 2048 bytes reaches the caller as 512 of 2048.
        auto& self = *static_cast<LibraryReporter*>(context);
        // Work that counts only bytes (a repack) is shown in bytes.
        if (total == 0 && bytesTotal != 0) {
            done = bytesDone;
            total = bytesTotal;
        }
        // Once a cancel is noted the caller isn't asked again, so a later zero return can't take
        // it back; only forget() clears it.
        if (self.callbacks_.progress != nullptr && !self.cancelled_ &&
            self.callbacks_.progress(self.callbacks_.context, done, total) != 0) {
            self.cancelled_ = true;
        }
    };
    result.cancelled = [](void* self) { return static_cast<LibraryReporter*>(self)->cancelled_; };
    return result;
}

// State is updated before the text is built, so the status methods stay right even when formatting
// runs out of memory.
void LibraryReporter::take(const Report& report) {
    hasReport_ = true;
    lastKind_ = report.kind;
    if (report.kind == ReportKind::entryRemoved) ++removed_;
    if (report.kind == ReportKind::entryDamaged) ++damaged_;
    if (report.kind == ReportKind::updateLeftInvalid) leftInvalid_ = true;
    try {
        message(formatReport(report));
    } catch (const std::bad_alloc&) {
        // The event is still counted; only its words are lost.
    }
}

void LibraryReporter::message(const std::string& line) {
    std::string text = line;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Stored before the callback runs, so the pointer passed on belongs to this object and holds
    // only until the next message or forget().
    lastMessage_ = text;
    if (callbacks_.message != nullptr) callbacks_.message(callbacks_.context, lastMessage_.c_str());
}

// Just two kinds have a counter; any other kind gives 0 even if it was reported.
uint64_t LibraryReporter::count(ReportKind kind) const {
    if (kind == ReportKind::entryRemoved) return removed_;
    if (kind == ReportKind::entryDamaged) return damaged_;
    return 0;
}

// lastKind_ keeps its old value, which does no harm because lastReportStatus looks at hasReport_
// first.
void LibraryReporter::forget() {
    hasReport_ = false;
    lastMessage_.clear();
    cancelled_ = false;
    leftInvalid_ = false;
    removed_ = 0;
    damaged_ = 0;
}

// Only the latest report decides: an inflateFailed followed by an outputWriteFailed gives the I/O
// status. The fallback serves when nothing was reported or the kind has no status of its own.
varnol_status LibraryReporter::lastReportStatus(varnol_status fallback) const {
    if (!hasReport_) return fallback;
    switch (lastKind_) {
    case ReportKind::archiveNotFound: return VARNOL_ERROR_NOT_FOUND;
    case ReportKind::archiveBusy: return VARNOL_ERROR_BUSY;
    case ReportKind::notAnArchive: return VARNOL_ERROR_NOT_ARCHIVE;
    case ReportKind::allocationFailed: return VARNOL_ERROR_NO_MEMORY;
    case ReportKind::indexNameTooLong:
    case ReportKind::indexDamaged:
    case ReportKind::indexInflateFailed:
    case ReportKind::entryOutsideArchive:
    case ReportKind::entryLengthsDamaged:
    case ReportKind::lzssDecodeFailed:
    case ReportKind::inflateFailed:
    case ReportKind::targetIndexDamaged:
    case ReportKind::targetEntryOutside:
    case ReportKind::entryDamaged: return VARNOL_ERROR_DAMAGED;
    case ReportKind::entryReadFailed:
    case ReportKind::outputWriteFailed:
    case ReportKind::updateOpenFailed:
    case ReportKind::updateWriteFailed:
    case ReportKind::updateReadFailed:
    case ReportKind::updateLeftInvalid:
    case ReportKind::journalCreateFailed:
    case ReportKind::journalRefused:
    case ReportKind::repackFailed: return VARNOL_ERROR_IO;
    case ReportKind::repackUnsupported: return VARNOL_ERROR_UNSUPPORTED;
    case ReportKind::tooManyArchives:
    case ReportKind::noTargetArchive:
    case ReportKind::tooManyTargets:
    case ReportKind::removalTargetNotAlone:
    case ReportKind::repackRefused:
    case ReportKind::archiveTooLarge:
    case ReportKind::indexBeyondLimit: return VARNOL_ERROR_REFUSED;
    default: return fallback;
    }
}

// Only a rejected open needs the last report to tell its causes apart, such as a missing file from
// one that is no archive.
varnol_status LibraryReporter::statusOf(OpenResult result) const {
    switch (result) {
    case OpenResult::opened: return VARNOL_OK;
    case OpenResult::busy: return VARNOL_ERROR_BUSY;
    case OpenResult::damaged:
    case OpenResult::fatal: return VARNOL_ERROR_DAMAGED;
    case OpenResult::rejected: return lastReportStatus(VARNOL_ERROR_NOT_ARCHIVE);
    }
    return VARNOL_ERROR_IO;
}

// The order of the tests matters: an archive left invalid outranks a cancel, and a cancel outranks
// the refusal that notChanged would otherwise mean.
varnol_status LibraryReporter::statusOf(UpdateResult result) const {
    // An archive the journal could not put back is a failure, whatever stopped it.
    if (leftInvalid_) return VARNOL_ERROR_IO;
    // A cancel asked for at the last step comes too late: the work is done.
    if (cancelled_ && result == UpdateResult::notChanged) return VARNOL_ERROR_CANCELLED;
    switch (result) {
    case UpdateResult::ok: return VARNOL_OK;
    case UpdateResult::entriesSkipped: return VARNOL_ERROR_PARTIAL;
    case UpdateResult::notChanged: return lastReportStatus(VARNOL_ERROR_REFUSED);
    case UpdateResult::failed: return lastReportStatus(VARNOL_ERROR_IO);
    case UpdateResult::fatal: return VARNOL_ERROR_DAMAGED;
    case UpdateResult::cancelled: return VARNOL_ERROR_CANCELLED;
    case UpdateResult::interrupted: return VARNOL_ERROR_IO;
    }
    return VARNOL_ERROR_IO;
}

}  // namespace varnol
