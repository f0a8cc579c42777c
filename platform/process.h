// Starting another program and waiting for it (POSIX systems only: nothing
// on Windows needs it yet).
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs the program at path with the arguments (the first is the program's
// own name as it sees it), directly, never through a shell, with this
// process's standard streams and environment, and waits for it to end. Its
// exit status, or -1 when it could not be started (errno then says why).
int runProgramAndWait(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace platform
