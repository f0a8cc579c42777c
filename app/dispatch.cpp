/*
 * Picks the one command a run carries out from the parsed options and turns its result into the
 * process exit status. The tests run in a fixed order and the first match returns, so an option
 * tested later has no effect; extraction is what remains when none matches.
 */
#include <cstdio>

#include "app/commands.h"
#include "app/console.h"
#include "archive/archive_set.h"

namespace {

// kFatalStatus wins from either side, whatever its numeric value; otherwise the larger status
// counts.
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
    if (opensDialog(options)) return runDialogCommand(options, archives);
    if (options.correspondencePatch) {
        CorrespondenceRequest request;
        // Both names are dereferenced here, so they must be set before this branch is reached.
        request.listFileName = *options.listFileName;
        request.taioFileName = *options.taioFileName;
        request.version = options.correspondencePatchVersion == 1 ? 0x103 : 0x200;
        return exitStatus(runCorrespondencePatch(request));
    }
    if (options.applyPatch) return exitStatus(runApplyPatch(options.patchFile, archives));
    if (options.makePatch != 0) {
        MakePatchRequest request;
        // 1 selects 0x103; any other nonzero value gives 0x200.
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
            // A failure here does not stop the HTML file below: 1 then 0 still ends as 1.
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
