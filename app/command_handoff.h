// Handing the whole command line to another program built beside this one
// (for the commands a program of the Linux build leaves to a sibling that
// links other libraries).
#pragma once

#include "app/options.h"

// Runs the program called name in this program's folder with every argument
// of this run (options.programPath and options.commandArguments, as the
// options parser kept them), with this process's standard streams, and
// returns its exit status (kFatalStatus for 255). Standard output is flushed
// first, so that its lines come after ours. When it cannot be started:
// "can not start PATH: REASON." and 1.
int runCommandBeside(const Options& options, const char* name);
