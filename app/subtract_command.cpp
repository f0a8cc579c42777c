// The subtract command (-s / -S): removes from a base archive, in place, every
// entry that the archives named on the command line hold too.
#include <cstdio>

#include "app/commands.h"
#include "app/console.h"
#include "app/interrupted_update.h"
#include "app/progress.h"
#include "archive/archive_set.h"
#include "platform/interrupt_cleanup.h"

namespace varnol {

namespace {

// The entry removal's numbers for the two modes.
int removalModeOf(SubtractMode mode) { return mode == SubtractMode::byContents ? 2 : 1; }

}  // namespace

int exitStatus(UpdateResult result) {
    switch (result) {
    case UpdateResult::ok: return 0;
    case UpdateResult::entriesSkipped:
    case UpdateResult::notChanged:
    case UpdateResult::cancelled:
    case UpdateResult::interrupted: return 1;
    case UpdateResult::failed:
    case UpdateResult::fatal: return kFatalStatus;
    }
    return kFatalStatus;
}

UpdateResult runSubtract(const SubtractRequest& request, ArchiveSet& others) {
    const std::string& basePath = request.basePath;
    // An interrupt stops the removal between two writes, with the archive put back.
    platform::DeferredInterrupts deferred;
    ArchiveSet base(consoleReporter());
    // Locked against other updaters from before its index is read.
    switch (base.openArchiveForUpdate(basePath.c_str())) {
    case OpenResult::opened: break;
    case OpenResult::damaged: break;  // reported; removeEntries refuses to rewrite it
    case OpenResult::rejected:
    case OpenResult::busy: return UpdateResult::notChanged;
    case OpenResult::fatal: return UpdateResult::fatal;
    }
    if (base.entryCount() == 0) return base.archiveIndexDamaged(0) ? UpdateResult::notChanged : UpdateResult::ok;
    ProgressScope progress;
    const UpdateResult result = base.removeEntries(others, removalModeOf(request.mode), threadsFromEnvironment());
    progress.end();
    endIfInterrupted(result, basePath);
    consolePrint("Please repack %s.\n", basePath.c_str());
    return result;
}

}  // namespace varnol
