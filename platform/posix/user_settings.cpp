/*
 * Builds the per-user data path from the environment: an absolute XDG_DATA_HOME wins, then a
 * non-empty HOME, else the text is empty.
 */
#include <cstdlib>

#include "platform/user_settings.h"

namespace varnol::platform {

std::string userInterfaceLanguage() { return std::string(); }

std::string userDataDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/varnol";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return std::string();
    std::string folder = home;
    // HOME=/ gives /.local/share/varnol, without a doubled slash.
    if (folder.back() != '/') folder.push_back('/');
    return folder + ".local/share/varnol";
}

}  // namespace varnol::platform
