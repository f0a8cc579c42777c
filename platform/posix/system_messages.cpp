// A system with gettext in its C library: its default directory is asked
// for, nothing is bound and no lookup goes through it.
#include <libintl.h>

#include "platform/system_messages.h"

#ifndef VARNOL_INSTALL_LOCALEDIR
#define VARNOL_INSTALL_LOCALEDIR "/usr/local/share/locale"
#endif

namespace varnol::platform {

const char* installedLocaleDirectory() { return VARNOL_INSTALL_LOCALEDIR; }

std::string defaultLocaleDirectory(const char* domain) {
    // With a null directory the call binds nothing: it tells the directory
    // in force, the library's default for a domain nobody bound.
    const char* directory = bindtextdomain(domain, nullptr);
    return directory != nullptr ? directory : std::string();
}

}  // namespace varnol::platform
