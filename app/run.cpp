#include <clocale>
#include <cstdio>
#include <cstdlib>
#ifndef VARNOL_WITHOUT_DIALOGS
#include <libintl.h>
#endif

#include "app/commands.h"
#include "app/console.h"
#include "app/options.h"
#include "archive/archive_set.h"

namespace {

constexpr char kTextDomain[] = "lorvane.l";

void initLocale() {
    if (const char* lang = std::getenv("LANG")) std::setlocale(LC_ALL, lang);
#ifndef VARNOL_WITHOUT_DIALOGS
    // Only the dialogs look names up in the catalogue.
    if (std::getenv("TEXTDOMAINDIR") == nullptr) bindtextdomain(kTextDomain, "./share/locale/");
    textdomain(kTextDomain);
#else
    (void)kTextDomain;
#endif
}

int finish(int status) {
    if (std::fflush(stdout) != 0 && status == 0) status = 1;
    return status == kFatalStatus ? 255 : status;
}

}  // namespace

int runVarnol(int argc, char* argv[]) {
    // Console output is a log of progress: keep it in order with any crash.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    ArchiveSet archives(consoleReporter());
    Options options;
    initLocale();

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
