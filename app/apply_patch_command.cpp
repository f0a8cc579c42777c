// The patch merge (-a): the GPF named by -a goes into the one archive named
// after the options, in place.
#include "app/commands.h"
#include "app/progress.h"
#include "archive/archive_set.h"

UpdateResult runApplyPatch(const std::string& patchFile, ArchiveSet& archives) {
    ProgressScope progress;  // the merge reports how far it is through the archives' reporter
    return archives.mergePatch(patchFile.c_str());
}
