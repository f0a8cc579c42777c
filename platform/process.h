// Starting another program (POSIX systems only: nothing on Windows needs it
// yet).
#pragma once

#include <string>
#include <vector>

namespace varnol::platform {

// Runs the program at path with the arguments (the first is the program's
// own name as it sees it), directly, never through a shell, in place of this
// one: the same process (its id, standard streams and environment), so that
// whoever waits for or signals this process reaches that program. Returns
// only when it could not be started: -1, errno saying why.
int replaceProgram(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace varnol::platform
