/*
 * Takes one command line through to its exit status. Parsing the options also opens the archives
 * they name into one set, and the chosen command is then dispatched over that set. Each return
 * passes through finish, which flushes the output and settles the status.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/commands.h"
#include "app/console.h"
#include "app/options.h"
#include "archive/archive_set.h"
#include "names/catalogue.h"

namespace {

void initLocale(const char* argv0) {
    if (const char* lang = std::getenv("LANG")) std::setlocale(LC_ALL, lang);
    catalogue::setUp(argv0);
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
    // The buffer is static because stdout still uses it after this function returns.
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    ArchiveSet archives(consoleReporter());
    Options options;
    initLocale(argv[0]);

    const ParseResult parsed = parseOptions(argc, argv, options, archives);
    switch (parsed.outcome) {
    case ParseOutcome::usage:
        printUsage(argv[0]);
        return finish(0);
    case ParseOutcome::fatal: return finish(kFatalStatus);
    case ParseOutcome::pathRefused:
    case ParseOutcome::busy: return finish(1);
    case ParseOutcome::run: break;
    }
    int status = dispatchCommand(options, archives);
    if (status == 0 && (parsed.archivesNotOpened > 0 || parsed.damagedArchives > 0)) status = 1;
    return finish(status);
}
