#include <cstdio>

#include "app/commands.h"
#include "archive/archive_set.h"
#include "easymode/easy_mode.h"
#include "viewer/viewer_dialog.h"

namespace {

int worse(int a, int b) {
    if (a == kFatalStatus || b == kFatalStatus) return kFatalStatus;
    return a > b ? a : b;
}

}  // namespace

int dispatchCommand(int argc, char* argv[], Options& options, ArchiveSet& archives) {
    (void)argc;
    (void)argv;
    if (options.subtractMode > 0) return runSubtract(options, archives);
    // The two dialog modes hand over to each other until one ends the run.
    while (options.easyMode || options.viewerMode) {
        if (options.easyMode) {
            easymode::TreeFilter filter{options.matchFilter, options.matchText};
            const int result = easymode::runEasyMode(archives, filter);
            if (result != easymode::kToViewer) return result == easymode::kNotShown ? 1 : 0;
            options.easyMode = false;
            options.viewerMode = true;
        } else {
            const int result = runViewerCommand(archives);
            if (result != kViewerToEasyMode) return result < 0 ? 1 : 0;
            options.viewerMode = false;
            options.easyMode = true;
        }
    }
    if (options.correspondencePatch) return runCorrespondencePatch(options);
    if (options.applyPatch) return runApplyPatch(options, archives);
    if (options.makePatch != 0) return runMakePatch(options, archives);
    if (options.listOnly) {
        int status = listEntries(options, archives);
        if (options.hangle) {
            status = worse(status, writeCatalogueTemplate(options, archives));
            status = worse(status, writeHangleHtml(options, archives));
        }
        return status;
    }
    return extractAll(options, archives);
}
