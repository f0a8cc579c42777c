// The make-patch command: every file below "data" becomes one entry of
// "update.gpf", named by its path with backslash separators, in the order of
// the directory walk.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "archive/archive_set.h"
#include "app/file_names.h"
#include "platform/file_system.h"

namespace {

constexpr char kPatchName[] = "update.gpf";

struct PatchWalk {
    ArchiveSet& archives;
    bool hangle;
    int failures = 0;
    bool writeFailed = false;
};

// diskPath is the file's path for the file system; entryName the name it gets
// in the archive (native names, with backslashes).
void addDiskFile(PatchWalk& walk, const std::string& diskPath, const std::string& entryName) {
    std::string contents;
    if (!platform::readWholeFile(diskPath, contents) || contents.size() > UINT32_MAX) {
        std::printf("can not read %s. not added.\n", entryName.c_str());
        ++walk.failures;
        return;
    }
    std::string archiveName;
    if (walk.hangle && !eucKrFromNativeName(entryName, archiveName)) {
        std::printf("can not convert %s to EUC-KR. not added.\n", entryName.c_str());
        ++walk.failures;
        return;
    }
    // Without -k the entry is named in the local code page, as the system's
    // ANSI listing would give the name.
    if (!walk.hangle && !platform::localTextFromName(entryName, archiveName)) {
        std::printf("can not convert %s to the local code page. not added.\n", entryName.c_str());
        ++walk.failures;
        return;
    }
    std::printf("%s add.\n", archiveName.c_str());
    if (!walk.archives.addFile(archiveName.c_str(), reinterpret_cast<const uint8_t*>(contents.data()),
                               static_cast<uint32_t>(contents.size()))) {
        walk.writeFailed = true;
    }
}

void addDirectory(PatchWalk& walk, const std::string& diskPath, const std::string& entryName) {
    platform::listDirectory(diskPath, [&](const std::string& name, bool isDirectory) {
        if (walk.writeFailed) return;
        const std::string childDisk = platform::joinPath(diskPath, name);
        const std::string childEntry = entryName + "\\" + name;
        if (isDirectory) {
            addDirectory(walk, childDisk, childEntry);
        } else {
            addDiskFile(walk, childDisk, childEntry);
        }
    });
}

}  // namespace

int runMakePatch(const Options& options, ArchiveSet& archives) {
    if (!options.forceOverwrite) {
        if (FILE* existing = platform::openFile(kPatchName, "rb")) {
            std::fclose(existing);
            std::printf("update.gpf is exist. not overwritten.\n");
            return 0;
        }
    }
    const uint16_t version = options.makePatch == 1 ? 0x103 : 0x200;
    if (!archives.createArchive(kPatchName, version)) {
        std::printf("can not create %s.\n", kPatchName);
        return 1;
    }
    PatchWalk walk{archives, options.hangle};
    addDirectory(walk, "data", "data");
    const bool finished = archives.finishArchive();
    if (walk.writeFailed || !finished) {
        std::printf("%s is not complete.\n", kPatchName);
        return 1;
    }
    return walk.failures > 0 ? 1 : 0;
}
