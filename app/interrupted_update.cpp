#include "app/interrupted_update.h"

#include <cstdio>

#include "platform/interrupt_cleanup.h"

namespace varnol {

void endIfInterrupted(UpdateResult result, const std::string& archivePath) {
    const int interrupt = platform::pendingInterrupt();
    if (interrupt == 0) return;
    std::fflush(stdout);
    // An update that had finished, or one that could not be put back (which
    // the update has reported), ends by the interrupt without this line.
    if (result == UpdateResult::interrupted) {
        std::fprintf(stderr, "%s: interrupted; the update is rolled back, nothing is changed.\n", archivePath.c_str());
    }
    std::fflush(stderr);
    platform::endByInterrupt(interrupt);
}

}  // namespace varnol
