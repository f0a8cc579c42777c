#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/options.h"
#include "archive/archive_set.h"
#include "names/catalogue.h"

namespace varnol {

namespace {

void initLocale(const char* argv0) {
    if (const char* lang = std::getenv("LANG")) std::setlocale(LC_ALL, lang);
    catalogue::setUp(argv0);
}

// Takes the long options out of args. --help, --version and a refused long
// option end the run here: their exit status, else -1.
int takeVarnolLongOptions(std::vector<char*>& args, LongOptions& longOptions) {
    const char* programName = args[0];
    std::string error;
    if (!takeLongOptions(args, varnolOptionString(), longOptions, error)) {
        std::fprintf(stderr, "varnol: %s\n", error.c_str());
        return 1;
    }
    if (longOptions.help) {
        printUsage(programName);
        printLongUsage();
        return 0;
    }
    if (longOptions.version) {
        printVersion("varnol");
        return 0;
    }
    if (longOptions.stdoutEntry) sendConsoleToStandardError();
    return -1;
}

int finish(int status) {
    // A failed flush turns 0 into 1 but leaves a worse status alone.
    if (std::fflush(stdout) != 0 && status == 0) status = 1;
    return status == kFatalStatus ? 255 : status;
}

}  // namespace

int runVarnol(int argc, char* argv[]) {
    // Console output is a log of progress: keep it in order with any crash.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    ArchiveSet archives(consoleReporter());
    initLocale(argv[0]);

    // The long options leave the rest of the command line to the letters.
    std::vector<char*> args(argv, argv + argc);
    LongOptions longOptions;
    if (const int ended = takeVarnolLongOptions(args, longOptions); ended >= 0) return finish(ended);
    const int restCount = static_cast<int>(args.size());
    args.push_back(nullptr);

    CommandLine line;
    if (!parseCommandLine(restCount, args.data(), longOptions, line)) return finish(1);
    if (line.command == Command::usage) {
        printUsage(argv[0]);
        return finish(0);
    }
    return finish(dispatchCommand(line, archives));
}

}  // namespace varnol
