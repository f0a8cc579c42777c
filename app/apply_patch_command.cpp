// The patch merge (-a): the GPF named by -a goes into the one archive named
// after the options, in place.
#include "app/commands.h"
#include "app/interrupted_update.h"
#include "app/progress.h"
#include "archive/archive_set.h"
#include "platform/interrupt_cleanup.h"

namespace varnol {

UpdateResult runApplyPatch(const MergeRequest& request, ArchiveSet& archives) {
    const std::string& patchFile = request.patchFile;
    // An interrupt stops the merge between two writes, with the archive put back.
    platform::DeferredInterrupts deferred;
    UpdateResult result;
    {
        ProgressScope progress;  // the merge reports how far it is through the archives' reporter
        result = archives.mergePatch(patchFile.c_str());
    }
    endIfInterrupted(result, archives.archiveCount() == 1 ? archives.archivePath(0) : patchFile);
    return result;
}

}  // namespace varnol
