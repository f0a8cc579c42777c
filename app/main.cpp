/*
 * Runs one command from start to exit status. The locale is set up first, parsing then fills the
 * options and opens archives, and the dispatcher works on those two records.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/commands.h"
#include "app/options.h"
#include "archive/archive_set.h"
#include "common/catalogue.h"

namespace {

void initLocale(const char* argv0) {
    if (const char* lang = std::getenv("LANG")) std::setlocale(LC_ALL, lang);
    catalogue::setUp(argv0);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Console output is a log of progress: keep it in order with any crash.
    static char outputBuffer[1 << 16];
    // The buffer is static because stdout may still use it after main returns.
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    static ArchiveSet archives;
    static Options options;
    initLocale(argv[0]);

    const ParseResult parsed = parseOptions(argc, argv, options, archives);
    if (parsed.outcome == ParseOutcome::usage) {
        printUsage(argv[0]);
        std::fflush(stdout);
        std::exit(0);
    }
    if (parsed.outcome == ParseOutcome::fatal) {
        std::fflush(stdout);
        std::exit(-1);
    }
    int status = dispatchCommand(argc, argv, options, archives);
    // A command that succeeded still ends with 1 when an archive was skipped or damaged; its own
    // nonzero status is kept.
    if (status == 0 && (parsed.archivesNotOpened > 0 || parsed.damagedArchives > 0)) status = 1;
    if (std::fflush(stdout) != 0 && status == 0) status = 1;
    return status == kFatalStatus ? 255 : status;
}
