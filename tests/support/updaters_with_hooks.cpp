// varnol or quillet (the first argument names which; the rest are its own)
// with the hooks of platform/ that the tests of updates need, chosen by the
// environment:
//   VARNOL_FAIL_LOCK=n       every file lock fails with errno value n, as on a
//                            file system that keeps no locks
//   VARNOL_HOLD_AT_COMMIT=1  a replacement, once its temporary file is
//                            written, waits there until the program is ended
//                            from outside (a signal, a kill); it writes
//                            "held at commit" to standard error first
//   VARNOL_SIGNAL_AT=n       the signal VARNOL_SIGNAL (a number; SIGINT when
//                            not set) is raised where the nth write-type
//                            operation of the run starts (POSIX only)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "app/commands.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/replacement_file.h"
#include "quillet/act_tuning.h"

namespace varnol {

namespace {

void holdForever() {
    // Told on standard error, so that a test knows when to act.
    std::fputs("held at commit\n", stderr);
    std::fflush(stderr);
    for (;;) {
#ifdef _WIN32
        Sleep(INFINITE);
#else
        pause();
#endif
    }
}

#ifndef _WIN32
int signalToRaise = SIGINT;

void raiseTheSignal() { ::raise(signalToRaise); }
#endif

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc < 2 || (std::strcmp(argv[1], "varnol") != 0 && std::strcmp(argv[1], "quillet") != 0)) {
        std::fprintf(stderr, "usage: %s varnol|quillet ARGUMENTS...\n", argv[0]);
        return 2;
    }
    if (const char* error = std::getenv("VARNOL_FAIL_LOCK")) platform::injectLockFailure(std::atoi(error));
    if (const char* hold = std::getenv("VARNOL_HOLD_AT_COMMIT"); hold != nullptr && std::strcmp(hold, "1") == 0) {
        platform::setCommitHook(holdForever);
    }
#ifndef _WIN32
    if (const char* at = std::getenv("VARNOL_SIGNAL_AT")) {
        if (const char* number = std::getenv("VARNOL_SIGNAL")) signalToRaise = std::atoi(number);
        platform::callAtWriteOperation(std::strtoull(at, nullptr, 10), raiseTheSignal);
    }
#endif
    const bool quillet = std::strcmp(argv[1], "quillet") == 0;
    // The program sees its own name first, as when it is started directly.
    argv[1] = argv[0];
    return quillet ? runQuillet(argc - 1, argv + 1) : runVarnol(argc - 1, argv + 1);
}
