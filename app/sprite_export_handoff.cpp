// -X as varnol runs it on Linux: the export needs Mesa's off-screen GL,
// which cannot share a program with the window system's GL of the dialogs,
// so varnol hands the command line to varnol_sprites, the same program built
// with it, and returns its status.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_location.h"

bool spriteExportRunsHere() { return false; }

int runSpriteExport(ArchiveSet&, const Options& options) {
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
}
