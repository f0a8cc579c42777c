// The end of an update in place (-a, -s, -S) that was interrupted. The
// update runs with interrupts deferred (platform/interrupt_cleanup.h): a
// Ctrl+C, SIGTERM or SIGHUP only marks the run, and the update stops at its
// next write and puts the archive back.
#pragma once

#include <string>

#include "archive/archive_update.h"

namespace varnol {

// When the run was interrupted: says so in one line on standard error when
// the update stopped with the archive as it was (result interrupted), then
// ends the program by the interrupt. Otherwise returns.
void endIfInterrupted(UpdateResult result, const std::string& archivePath);

}  // namespace varnol
