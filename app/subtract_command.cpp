// The subtract command (-s / -S): removes from a base archive, in place, every
// entry that the archives named on the command line hold too.
#include <cstdio>

#include "app/commands.h"
#include "archive/archive_set.h"

int updateStatus(UpdateResult result) {
    switch (result) {
    case UpdateResult::ok: return 0;
    case UpdateResult::entriesSkipped:
    case UpdateResult::notChanged: return 1;
    case UpdateResult::failed:
    case UpdateResult::fatal: return kFatalStatus;
    }
    return kFatalStatus;
}

int runSubtract(const Options& options, ArchiveSet& archives) {
    ArchiveSet base;
    switch (base.openArchive(options.subtractBase)) {
    case OpenResult::opened: break;
    case OpenResult::damaged: break;  // reported; removeEntries refuses to rewrite it
    case OpenResult::rejected: return 1;
    case OpenResult::fatal: return kFatalStatus;
    }
    if (base.entryCount() == 0) return base.archiveIndexDamaged(0) ? 1 : 0;
    const UpdateResult result = base.removeEntries(options.subtractBase, archives, options.subtractMode);
    std::printf("Please repack %s.\n", options.subtractBase);
    return updateStatus(result);
}
