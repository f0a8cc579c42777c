// Handing the whole command line to another program built beside this one
// (for the commands a program of the Linux build leaves to a sibling that
// links other libraries).
#pragma once

#include "app/commands.h"

namespace varnol {

// Runs the program called name in this program's folder with every argument
// of this run (as the command line's reading kept them in handOff) in place
// of this process: its status is the run's, and a signal to this process
// reaches it. Standard output is flushed first, so that its lines come after
// ours. Returns only when it cannot be started: "can not start PATH:
// REASON." and 1.
int runCommandBeside(const HandOff& handOff, const char* name);

}  // namespace varnol
