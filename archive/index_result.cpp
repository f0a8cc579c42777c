/*
 * Turns the outcome of an index load into at most one report, choosing by status which fields of
 * the result to pass on.
 */
#include "archive/index_result.h"

#include "archive/archive_entry.h"

namespace varnol {

void reportIndexProblem(const Reporter& reporter, const char* path, const IndexResult& result) {
    switch (result.status) {
    // Nothing is reported for ok, not even skippedNames, which this function leaves to its caller.
    case IndexStatus::ok: return;
    case IndexStatus::damaged:
        // Records are counted from 1 where the user reads them.
        reportArchiveCount(reporter, ReportKind::indexDamaged, path, result.recordNumber + 1);
        return;
    case IndexStatus::nameTooLong:
        reportEntry(reporter, ReportKind::indexNameTooLong, path, result.name.c_str(), ENTRY_FILENAME_LEN);
        return;
    case IndexStatus::inflateFailed:
        reportArchiveCount(reporter, ReportKind::indexInflateFailed, path, result.bytes);
        return;
    case IndexStatus::outOfMemory: reportAllocationFailed(reporter, result.site, path, result.bytes); return;
    }
}

}  // namespace varnol
