#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/options.h"
#include "archive/archive_set.h"
#include "platform/file_system.h"

namespace varnol {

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

// kFatalStatus wins from either side, whatever its numeric value; otherwise the larger status
// counts.
int worse(int a, int b) {
    if (a == kFatalStatus || b == kFatalStatus) return kFatalStatus;
    return a > b ? a : b;
}

// The archive arguments as the command line asks for them.
struct OpenedArchives {
    enum class Outcome {
        ready,
        fatal,  // an archive's index cannot be read at all: the run ends with -1
        busy,   // the archive -a would change is being updated by another program: reported, the run ends with 1
    };
    Outcome outcome = Outcome::ready;
    int notOpened = 0;               // reported and skipped
    int damaged = 0;                 // opened with part of their index unreadable
    std::vector<std::string> paths;  // -R: the arguments made absolute, not opened
    // -V: archives whose index could not be read at all (reported); the check
    // goes on without them and counts each of them.
    std::vector<UnreadableArchive> unreadable;
};

// Opens the archive arguments in command-line order; paths the system cannot
// take are reported by name and skipped.
OpenedArchives openArchiveArguments(const CommandLine& line, ArchiveSet& archives) {
    OpenedArchives opened;
    if (line.archiveAccess == ArchiveAccess::none) return opened;
    for (const std::string& argument : line.archiveArguments) {
        const std::string path = platform::fullPath(platform::nameFromLocalText(argument));
        if (path.empty()) {
            reportPathTooLong(argument.c_str());
            ++opened.notOpened;
            continue;
        }
        if (line.archiveAccess == ArchiveAccess::pathsOnly) {
            opened.paths.push_back(path);
            continue;
        }
        const bool forUpdate = line.archiveAccess == ArchiveAccess::update;
        switch (forUpdate ? archives.openArchiveForUpdate(path.c_str()) : archives.openArchive(path.c_str())) {
        case OpenResult::opened: break;
        case OpenResult::busy: opened.outcome = OpenedArchives::Outcome::busy; return opened;
        case OpenResult::damaged: ++opened.damaged; break;
        case OpenResult::rejected: ++opened.notOpened; break;
        case OpenResult::fatal:
            if (line.command == Command::verify) {  // the check goes on with the next archive
                opened.unreadable.push_back({archives.archiveCount(), path});
                ++opened.damaged;
                break;
            }
            opened.outcome = OpenedArchives::Outcome::fatal;
            return opened;
        }
    }
    return opened;
}

int runList(const ListRequest& request, const ArchiveSet& archives) {
    switch (request.format) {
    case ListFormat::plain: listEntries(archives, request.filter); break;
    case ListFormat::columns: listEntryColumns(archives, request.filter); break;
    case ListFormat::json: listEntriesAsJson(archives, request.filter); break;
    }
    int status = 0;
    if (request.reports) {
        status = worse(status, writeCatalogueTemplate(archives, request.filter).written ? 0 : 1);
        status = worse(status, writeHangleHtml(archives, request.filter).written ? 0 : 1);
    }
    return status;
}

int runExtraction(const ExtractionRequest& request, ArchiveSet& archives) {
    if (request.createOutputDir && archives.entryCount() > 0 && !makeOutputDirectory(request.files.outputDir)) {
        return 1;
    }
    return exitStatus(extractAll(archives, request.files));
}

int runCommand(CommandLine& line, ArchiveSet& archives, const OpenedArchives& opened) {
    CommandRequest& request = line.request;
    switch (line.command) {
    case Command::usage: return 0;  // printed before any archive is opened
    case Command::repack: return runRepack(opened.paths, std::get<RepackRequest>(request));
    case Command::verify: return runVerify(archives, opened.unreadable);
    case Command::exportSprites: return runSpriteExport(archives, std::get<SpriteExportRequest>(request));
    case Command::subtractByContents:
    case Command::subtractByNames: return exitStatus(runSubtract(std::get<SubtractRequest>(request), archives));
    case Command::easyMode:
    case Command::viewer:
    case Command::correspondenceDialog: return runDialogCommand(std::get<DialogRequest>(request), archives);
    case Command::correspondencePatch:
        return exitStatus(runCorrespondencePatch(std::get<CorrespondenceRequest>(request)));
    case Command::merge: return exitStatus(runApplyPatch(std::get<MergeRequest>(request), archives));
    case Command::makePatch: return exitStatus(runMakePatch(std::get<MakePatchRequest>(request)));
    case Command::entryToStandardOutput:
        return writeEntryToStandardOutput(archives, std::get<StandardOutputRequest>(request).entryName);
    case Command::list: return runList(std::get<ListRequest>(request), archives);
    case Command::extract: return runExtraction(std::get<ExtractionRequest>(request), archives);
    }
    return kFatalStatus;
}

}  // namespace

int dispatchCommand(CommandLine& line, ArchiveSet& archives) {
    const OpenedArchives opened = openArchiveArguments(line, archives);
    switch (opened.outcome) {
    case OpenedArchives::Outcome::ready: break;
    case OpenedArchives::Outcome::fatal: return kFatalStatus;
    case OpenedArchives::Outcome::busy: return 1;
    }
    if (line.refusedDirectory) {
        reportPathTooLong(line.refusedDirectory->c_str());
        return 1;
    }
    const int status = runCommand(line, archives, opened);
    return status == 0 && (opened.notOpened > 0 || opened.damaged > 0) ? 1 : status;
}

}  // namespace varnol
