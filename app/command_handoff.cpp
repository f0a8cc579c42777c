/*
 * Builds the path of a neighbouring program and its argument list from the options, then replaces
 * this process with it, so the lines after that call run only when the start failed.
 */
#include "app/command_handoff.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_location.h"

int runCommandBeside(const Options& options, const char* name) {
    const std::string directory = platform::programDirectory(options.programPath.c_str());
    const std::string program = platform::joinPath(directory, name);
    // The program's own path goes first, as argument zero.
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), options.commandArguments.begin(), options.commandArguments.end());
    std::fflush(stdout);
    platform::replaceProgram(program, arguments);
    std::printf("can not start %s: %s.\n", program.c_str(), std::strerror(errno));
    return 1;
}
