// Opening a file with the application the desktop associates with its type.
#pragma once

#include <string>

namespace platform {

// Starts the desktop's opener ("xdg-open", found on PATH) on path, as a
// separate process with its own argument vector (no shell), and does not
// wait for it. False when it could not be started (reason: one line).
bool openWithDesktopApplication(const std::string& path, std::string& reason);

}  // namespace platform
