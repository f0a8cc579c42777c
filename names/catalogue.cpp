// Lookups through the project's own reader of the .mo file, on every system:
// the catalogue is Japanese and UTF-8, like the dialogs, and answers the same
// whatever the user's locale and whether or not a Japanese locale is
// installed. The reader reads it at the first lookup, so batch commands never
// touch it.
#include "names/catalogue.h"

#include <cstdlib>
#include <string>

#include "names/catalogue_directory.h"
#include "names/mo_catalogue.h"
#include "platform/file_system.h"
#include "platform/program_location.h"
#include "platform/system_messages.h"

namespace catalogue {
namespace {

struct OwnReader {
    std::string directory;  // where the catalogue is read from
    bool loaded = false;
    MoCatalogue catalogue;  // empty when there is none or it does not read
};

OwnReader reader;

const char* ownTranslation(const char* key) {
    if (!reader.loaded) {
        reader.loaded = true;
        std::string bytes;
        if (platform::readWholeFile(reader.directory + kCatalogueFile, bytes) &&
            !readMoCatalogue(std::move(bytes), reader.catalogue)) {
            reader.catalogue = MoCatalogue{};
        }
    }
    return findTranslation(reader.catalogue, key);
}

}  // namespace

void setUp(const char* argv0) {
    if (std::getenv("TEXTDOMAINDIR") == nullptr) {
        reader.directory = catalogueDirectory(argv0, platform::installedLocaleDirectory());
    } else {
        // No folder is looked for: the default of the system's catalogue
        // library applies, and where the system has none, share/locale
        // beside the program, where the program's package puts the catalogue.
        reader.directory = platform::defaultLocaleDirectory(kDomain);
        if (reader.directory.empty()) reader.directory = platform::programDirectory(argv0) + "/share/locale";
    }
    reader.loaded = false;
    reader.catalogue = MoCatalogue{};
}

const char* lookup(const char* key, bool* found) {
    const char* text = key;
    if (key != nullptr && key[0] != '\0') {
        const char* translation = ownTranslation(key);
        if (translation != nullptr) text = translation;
    }
    if (found != nullptr) *found = text != key;
    return text;
}

}  // namespace catalogue
