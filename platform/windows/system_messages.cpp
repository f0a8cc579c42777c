// A system whose tool chain has no gettext library (Windows): no default
// catalogue directory, nothing installed.
#include "platform/system_messages.h"

namespace varnol::platform {

const char* installedLocaleDirectory() { return nullptr; }
std::string defaultLocaleDirectory(const char*) { return std::string(); }

}  // namespace varnol::platform
