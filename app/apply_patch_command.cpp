// The patch merge (-a): the GPF named by -a goes into the one archive named
// after the options, in place.
#include "app/commands.h"
#include "archive/archive_set.h"

int runApplyPatch(const Options& options, ArchiveSet& archives) {
    return updateStatus(archives.mergePatch(options.patchFile));
}
