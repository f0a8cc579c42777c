#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/commands.h"
#include "app/console.h"
#include "archive/archive_set.h"
#include "platform/file_system.h"

namespace {

// --directory: the folder and those above it, made where they are missing.
// failed receives the folder that could not be made.
bool makeDirectories(const std::string& path, std::string& failed) {
    if (platform::isDirectory(path)) return true;
    const std::string parent = platform::folderOfPath(path);
    if (!parent.empty() && parent != path && !makeDirectories(parent, failed)) return false;
    errno = 0;
    if (platform::makeDirectory(path)) return true;
    failed = path;
    return false;
}

bool makeOutputDirectory(const std::string& path) {
    std::string failed;
    if (makeDirectories(path, failed)) return true;
    const char* why = errno != 0 ? std::strerror(errno) : "a file of that name is in the way";
    if (failed == path) {
        std::fprintf(stderr, "varnol: can not create directory %s: %s.\n", path.c_str(), why);
    } else {
        std::fprintf(stderr, "varnol: can not create directory %s: %s: %s.\n", path.c_str(), failed.c_str(), why);
    }
    return false;
}

int worse(int a, int b) {
    if (a == kFatalStatus || b == kFatalStatus) return kFatalStatus;
    return a > b ? a : b;
}

}  // namespace

int dispatchCommand(Options& options, ArchiveSet& archives) {
    if (options.repack) return runRepack(options.archivePaths, options.dropDamaged);
    if (options.verify) return runVerify(archives, options.unreadableIndexes);
    if (options.exportSprites) return runSpriteExport(archives, options);
    if (options.subtractMode > 0) {
        return exitStatus(runSubtract(options.subtractMode, options.subtractBase, archives));
    }
    if (opensDialog(options)) return runDialogCommand(options, archives);
    if (options.correspondencePatch) {
        CorrespondenceRequest request;
        request.listFileName = *options.listFileName;
        request.taioFileName = *options.taioFileName;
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
    if (options.stdoutEntry) return writeEntryToStandardOutput(archives, *options.stdoutEntry);
    if (options.listOnly) {
        switch (options.listFormat) {
        case ListFormat::plain: listEntries(archives, filter); break;
        case ListFormat::columns: listEntryColumns(archives, filter); break;
        case ListFormat::json: listEntriesAsJson(archives, filter); break;
        }
        int status = 0;
        if (options.hangle) {
            status = worse(status, writeCatalogueTemplate(archives, filter).written ? 0 : 1);
            status = worse(status, writeHangleHtml(archives, filter).written ? 0 : 1);
        }
        return status;
    }
    if (options.createOutputDir && archives.entryCount() > 0 && !makeOutputDirectory(options.outputDir)) return 1;
    ExtractRequest request;
    request.quiet = options.quiet;
    request.outputDir = options.outputDir;
    request.filter = filter;
    request.forceOverwrite = options.forceOverwrite;
    request.nameToId = options.nameToId;
    request.useExtracted = options.useExtracted;
    request.hangle = options.hangle;
    return exitStatus(extractAll(archives, request));
}
