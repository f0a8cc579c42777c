// The make-patch command: every file below "data" becomes one entry of
// "update.gpf", named by its path with backslash separators, in the order of
// the directory walk.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/console.h"
#include "app/progress.h"
#include "archive/archive_writer.h"
#include "extraction/file_names.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

constexpr char kPatchName[] = "update.gpf";

struct PatchWalk {
    ArchiveWriter& writer;
    bool hangle;
    PatchSummary& summary;
    bool writeFailed = false;
    ProgressScope* progress = nullptr;  // counts the files added and their bytes; the total is not known
    uint64_t bytesAdded = 0;
};

// diskPath is the file's path for the file system; entryName the name it gets
// in the archive (native names, with backslashes).
void addDiskFile(PatchWalk& walk, const std::string& diskPath, const std::string& entryName) {
    std::string contents;
    if (!platform::readWholeFile(diskPath, contents) || contents.size() > UINT32_MAX) {
        consolePrint("can not read %s. not added.\n", entryName.c_str());
        ++walk.summary.notAdded;
        return;
    }
    std::string archiveName;
    if (walk.hangle && !eucKrFromNativeName(entryName, archiveName)) {
        consolePrint("can not convert %s to EUC-KR. not added.\n", entryName.c_str());
        ++walk.summary.notAdded;
        return;
    }
    // Without -k the entry is named in the local code page, as the system's
    // ANSI listing would give the name.
    if (!walk.hangle && !platform::localTextFromName(entryName, archiveName)) {
        consolePrint("can not convert %s to the local code page. not added.\n", entryName.c_str());
        ++walk.summary.notAdded;
        return;
    }
    // With -k the name is EUC-KR now; without it, the bytes the disk gave.
    consolePrint("%s add.\n", walk.hangle ? shownName(archiveName).c_str() : archiveName.c_str());
    if (!walk.writer.addFile(archiveName.c_str(), reinterpret_cast<const uint8_t*>(contents.data()),
                             static_cast<uint32_t>(contents.size()))) {
        walk.writeFailed = true;
        return;
    }
    ++walk.summary.added;
    walk.bytesAdded += contents.size();
    if (walk.progress != nullptr) walk.progress->update(static_cast<uint64_t>(walk.summary.added), 0, walk.bytesAdded);
}

// A directory that cannot be read whole is reported: the files it holds would
// be missing from the patch.
void addDirectory(PatchWalk& walk, const std::string& diskPath, const std::string& entryName) {
    const bool listed = platform::listDirectory(diskPath, [&](const std::string& name, bool isDirectory) {
        if (walk.writeFailed) return;
        const std::string childDisk = platform::joinPath(diskPath, name);
        const std::string childEntry = entryName + "\\" + name;
        if (isDirectory) {
            addDirectory(walk, childDisk, childEntry);
        } else {
            addDiskFile(walk, childDisk, childEntry);
        }
    });
    if (!listed && !walk.writeFailed) {
        consolePrint("can not read the directory %s. its files are not added.\n", entryName.c_str());
        ++walk.summary.notAdded;
    }
}

}  // namespace

PatchSummary runMakePatch(const MakePatchRequest& request) {
    PatchSummary summary;
    if (!request.forceOverwrite && platform::fileExists(kPatchName)) {
        consolePrint("update.gpf is exist. not overwritten.\n");
        summary.alreadyThere = true;
        return summary;
    }
    // A patch without entries is of no use: nothing is written then.
    if (!platform::isDirectory("data")) {
        std::fputs("there is no directory data here. update.gpf is not made.\n", stderr);
        summary.nothingToAdd = true;
        return summary;
    }
    ArchiveWriter writer(consoleReporter());
    if (!writer.create(kPatchName, static_cast<uint16_t>(request.version))) {
        consolePrint("can not create %s.\n", kPatchName);
        return summary;
    }
    summary.created = true;
    ProgressScope progress;
    PatchWalk walk{writer, request.hangle, summary};
    walk.progress = &progress;
    addDirectory(walk, "data", "data");
    if (summary.added == 0 && !walk.writeFailed) {
        writer.abandon();
        progress.end();
        std::fputs("data holds no file to add. update.gpf is not made.\n", stderr);
        summary.nothingToAdd = true;
        return summary;
    }
    const bool finished = writer.finish();
    progress.end();
    summary.complete = finished && !walk.writeFailed;
    if (!summary.complete) consolePrint("%s is not complete.\n", kPatchName);
    return summary;
}

int exitStatus(const PatchSummary& summary) {
    if (summary.alreadyThere) return 0;
    if (summary.nothingToAdd) return 1;
    if (!summary.created || !summary.complete) return 1;
    return summary.notAdded > 0 ? 1 : 0;
}

}  // namespace varnol
