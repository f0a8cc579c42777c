#include <cstdio>

#include "app/commands.h"
#include "app/console.h"
#include "archive/archive_set.h"
#include "easymode/easy_mode.h"
#include "viewer/viewer_dialog.h"

namespace {

int worse(int a, int b) {
    if (a == kFatalStatus || b == kFatalStatus) return kFatalStatus;
    return a > b ? a : b;
}

}  // namespace

int dispatchCommand(Options& options, ArchiveSet& archives) {
    if (options.repack) return runRepack(options.archivePaths, options.dropDamaged);
    if (options.verify) return runVerify(archives);
    if (options.exportSprites) return runSpriteExport(archives, options);
    if (options.subtractMode > 0) {
        return exitStatus(runSubtract(options.subtractMode, options.subtractBase, archives));
    }
    // The two dialog modes hand over to each other until one ends the run.
    while (options.easyMode || options.viewerMode) {
        if (options.easyMode) {
            const EntryFilter shown = entryFilterOf(options);
            const easymode::TreeFilter filter{shown.active, shown.text};
            // While a dialog waits for the user, every line reaches the console at once.
            const Reporter console = archives.reporter();
            archives.setReporter(dialogConsoleReporter());
            const int result = easymode::runEasyMode(archives, filter, dialogConsoleReporter());
            archives.setReporter(console);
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
    if (options.correspondencePatch) {
        CorrespondenceRequest request;
        request.listFileName = options.listFileName;
        request.taioFileName = options.taioFileName;
        request.version = options.correspondencePatchVersion == 1 ? 0x103 : 0x200;
        return exitStatus(runCorrespondencePatch(request));
    }
    if (options.applyPatch) return exitStatus(runApplyPatch(options.patchFile, archives));
    if (options.makePatch != 0) {
        MakePatchRequest request;
        request.version = options.makePatch == 1 ? 0x103 : 0x200;
        request.hangle = options.hangle;
        request.forceOverwrite = options.forceOverwrite;
        return exitStatus(runMakePatch(request));
    }
    const EntryFilter filter = entryFilterOf(options);
    if (options.listOnly) {
        listEntries(archives, filter);
        int status = 0;
        if (options.hangle) {
            status = worse(status, writeCatalogueTemplate(archives, filter).written ? 0 : 1);
            status = worse(status, writeHangleHtml(archives, filter).written ? 0 : 1);
        }
        return status;
    }
    ExtractRequest request;
    request.outputDir = options.outputDir;
    request.filter = filter;
    request.forceOverwrite = options.forceOverwrite;
    request.nameToId = options.nameToId;
    request.useExtracted = options.useExtracted;
    request.hangle = options.hangle;
    return exitStatus(extractAll(archives, request));
}
