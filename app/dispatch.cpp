#include <cstdio>

#include "app/commands.h"
#include "archive/archive_set.h"

namespace {

int notBuiltYet(const char* command) {
#ifdef VARNOL_WITHOUT_DIALOGS
    return reportDialogLeftOut(command);
#else
    std::printf("%s is not built yet.\n", command);
    return 1;
#endif
}

int worse(int a, int b) {
    if (a == kFatalStatus || b == kFatalStatus) return kFatalStatus;
    return a > b ? a : b;
}

}  // namespace

int reportDialogLeftOut(const char* dialog) {
    std::printf("%s needs a dialog, which this build does not have.\n", dialog);
    return 1;
}

int dispatchCommand(int argc, char* argv[], Options& options, ArchiveSet& archives) {
    (void)argc;
    (void)argv;
    if (options.subtractMode > 0) return runSubtract(options, archives);
    if (options.easyMode) return notBuiltYet("Easy mode (-E)");
    if (options.viewerMode) return notBuiltYet("The character viewer (-C)");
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
