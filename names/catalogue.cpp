// Lookups through the project's own reader of the .mo files, on every
// system: the catalogues are UTF-8, like the windows, and answer the same
// whatever the user's locale and whether or not it is installed. The reader
// reads them at the first lookup, so batch commands never touch them.
#include "names/catalogue.h"

#include <cstdlib>
#include <string>

#include "names/catalogue_directory.h"
#include "names/mo_catalogue.h"
#include "platform/file_system.h"
#include "platform/program_location.h"
#include "platform/system_messages.h"
#include "platform/user_settings.h"

namespace varnol::catalogue {
namespace {

struct OwnReader {
    std::string directory;  // where the bundled catalogues are read from
    Language language = Language::english;
    bool loaded = false;
    MoCatalogue user;       // the user's own; empty when there is none or it does not read
    MoCatalogue bundled;    // empty when there is none or it does not read
};

OwnReader reader;

void readCatalogue(const std::string& path, MoCatalogue& catalogue) {
    catalogue = MoCatalogue{};
    std::string bytes;
    if (path.empty() || !platform::readWholeFile(path, bytes)) return;
    if (!readMoCatalogue(std::move(bytes), catalogue)) catalogue = MoCatalogue{};
}

const char* ownTranslation(const char* key) {
    if (!reader.loaded) {
        reader.loaded = true;
        readCatalogue(reader.directory + catalogueFile(reader.language), reader.bundled);
        readCatalogue(userCatalogueFile(reader.language), reader.user);
    }
    const char* translation = findTranslation(reader.user, key);
    return translation != nullptr ? translation : findTranslation(reader.bundled, key);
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
    useLanguage(userLanguage());
}

void useLanguage(Language language) {
    reader.language = language;
    reader.loaded = false;
    reader.user = MoCatalogue{};
    reader.bundled = MoCatalogue{};
}

Language currentLanguage() { return reader.language; }

const char* lookup(const char* key, bool* found) {
    const char* text = key;
    if (key != nullptr && key[0] != '\0') {
        const char* translation = ownTranslation(key);
        if (translation != nullptr) text = translation;
    }
    if (found != nullptr) *found = text != key;
    return text;
}

std::string windowText(const std::string& japanese, bool* found) {
    if (found != nullptr) *found = true;
    if (reader.language == Language::japanese) return japanese;
    std::string shown;
    size_t start = 0;
    for (;;) {
        const size_t end = japanese.find('\r', start);
        const std::string line = japanese.substr(start, end == std::string::npos ? end : end - start);
        bool translated = false;
        shown += lookup(line.c_str(), &translated);
        bool ascii = true;
        for (const char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (found != nullptr && !translated && !ascii) *found = false;
        if (end == std::string::npos) return shown;
        shown += '\r';
        start = end + 1;
    }
}

std::string userCatalogueFile(Language language) {
    const std::string folder = platform::userDataDirectory();
    if (folder.empty()) return std::string();
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    return folder + separator + languageFolder(language) + separator + kDomain + ".mo";
}

}  // namespace varnol::catalogue
