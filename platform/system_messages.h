// Where this system keeps compiled message catalogues. The programs read
// their catalogue file themselves (names/mo_catalogue.h), so no lookup
// depends on the user's locale or on a locale being installed; this only
// tells where to look.
#pragma once

#include <string>

namespace varnol::platform {

// Where installing puts catalogues on this system; nullptr when nowhere.
const char* installedLocaleDirectory();

// Where the system's own catalogue library looks for a domain that no
// program has bound (its default directory); empty when the system has no
// such library.
std::string defaultLocaleDirectory(const char* domain);

}  // namespace varnol::platform
