// Where the running program lives, for the files that come with it.
#pragma once

#include <string>

namespace varnol::platform {

// The directory of the running program's executable (argv0 is the fallback
// where the system cannot tell), or an empty text.
std::string programDirectory(const char* argv0);

}  // namespace varnol::platform
