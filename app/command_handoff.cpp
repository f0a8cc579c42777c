/*
 * Replaces this process with a sibling program, passing that program's full path as the first
 * argument and the run's own arguments after it.
 */
#include "app/command_handoff.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_location.h"

namespace varnol {

int runCommandBeside(const HandOff& handOff, const char* name) {
    const std::string directory = platform::programDirectory(handOff.programPath.c_str());
    const std::string program = platform::joinPath(directory, name);
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), handOff.arguments.begin(), handOff.arguments.end());
    // Text still in the stdio buffer would vanish with the process image.
    std::fflush(stdout);
    platform::replaceProgram(program, arguments);
    std::printf("can not start %s: %s.\n", program.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace varnol
