// Where the message catalogue lies: shared by the catalogue's lookups on
// every system.
#pragma once

#include <string>

namespace catalogue {

// The catalogue file below a locale directory.
constexpr char kCatalogueFile[] = "/ja/LC_MESSAGES/lorvane.l.mo";

// "./share/locale" when that holds the catalogue, else the first of these
// that does: share/locale beside the program, ../share/locale beside it, and
// installedDirectory (when not empty); with none, "./share/locale/".
std::string catalogueDirectory(const char* argv0, const char* installedDirectory);

}  // namespace catalogue
