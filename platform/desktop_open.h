// Opening a file with the application the desktop associates with its type.
#pragma once

#include <string>

namespace platform {

// Starts the application for path's type and does not wait for it. POSIX:
// the desktop's opener ("xdg-open", found on PATH) as a separate process with
// its own argument vector (no shell). Windows: the shell's default verb on
// the file. False when it could not be started (reason: one line).
bool openWithDesktopApplication(const std::string& path, std::string& reason);

}  // namespace platform
