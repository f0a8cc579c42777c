// -X as varnol runs it: the export needs Mesa's off-screen GL, which cannot
// share a program with the window system's GL of the dialogs, so varnol
// hands the command line to varnol_sprites, the same program built with it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "platform/file_system.h"
#include "platform/program_location.h"
#ifndef VARNOL_WITHOUT_SPRITE_EXPORT
#include "platform/process.h"
#endif

namespace {

SpriteExporter installedExporter = nullptr;

}  // namespace

void installSpriteExporter(SpriteExporter exporter) { installedExporter = exporter; }

bool spriteExporterInstalled() { return installedExporter != nullptr; }

int runSpriteExport(ArchiveSet& archives, const Options& options) {
    if (installedExporter != nullptr) return installedExporter(archives, options);
#ifdef VARNOL_WITHOUT_SPRITE_EXPORT
    (void)archives;
    std::printf("-X is not available in this build: it needs an off-screen GL context.\n");
    return 1;
#else
    (void)archives;
    const std::string directory = platform::programDirectory(options.programPath.c_str());
    const std::string program = platform::joinPath(directory, "varnol_sprites");
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), options.commandArguments.begin(), options.commandArguments.end());
    std::fflush(stdout);  // its lines come after ours
    const int status = platform::runProgramAndWait(program, arguments);
    if (status < 0) {
        std::printf("can not start %s: %s.\n", program.c_str(), std::strerror(errno));
        return 1;
    }
    return status == 255 ? kFatalStatus : status;
#endif
}
