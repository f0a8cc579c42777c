// Where the message catalogues lie: shared by the catalogue's lookups on
// every system.
#pragma once

#include <string>

#include "names/ui_language.h"

namespace varnol::catalogue {

// The Japanese catalogue file below a locale directory; its presence marks
// a directory that holds the catalogues.
constexpr char kCatalogueFile[] = "/ja/LC_MESSAGES/lorvane.l.mo";

// The folder of a language's catalogue: "ja" or "en".
const char* languageFolder(Language language);

// The catalogue file of a language below a locale directory.
std::string catalogueFile(Language language);

// "./share/locale" when that holds the catalogue, else the first of these
// that does: share/locale beside the program, ../share/locale beside it, and
// installedDirectory (when not empty); with none, "./share/locale/".
std::string catalogueDirectory(const char* argv0, const char* installedDirectory);

}  // namespace varnol::catalogue
