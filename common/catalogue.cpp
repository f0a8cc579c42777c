// Lookups through the system's catalogue service where it has one (gettext),
// else through the project's own reader of the same .mo file. The catalogue
// is Japanese and UTF-8, like the dialogs, whatever the user's locale; the
// reader reads it at the first lookup, so batch commands never touch it.
#include "common/catalogue.h"

#include <cstdlib>
#include <string>

#include "common/catalogue_directory.h"
#include "common/mo_catalogue.h"
#include "platform/file_system.h"
#include "platform/program_location.h"
#include "platform/system_messages.h"

namespace catalogue {
namespace {

// The project's reader, where the system has no catalogue service.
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
    const bool directoryGiven = std::getenv("TEXTDOMAINDIR") != nullptr;
    if (platform::systemMessagesAvailable()) {
        // With TEXTDOMAINDIR set the system's own binding stays.
        const std::string directory =
            directoryGiven ? std::string() : catalogueDirectory(argv0, platform::installedLocaleDirectory());
        platform::bindSystemMessages(kDomain, directoryGiven ? nullptr : directory.c_str());
        return;
    }
    // With TEXTDOMAINDIR set no folder is looked for, and the reader's own
    // default applies: share/locale beside the program, where the program's
    // package puts the catalogue.
    reader.directory = directoryGiven ? platform::programDirectory(argv0) + "/share/locale"
                                      : catalogueDirectory(argv0, nullptr);
    reader.loaded = false;
    reader.catalogue = MoCatalogue{};
}

const char* lookup(const char* key, bool* found) {
    const char* text = key;
    if (key != nullptr && key[0] != '\0') {
        const char* translation = platform::systemMessagesAvailable() ? platform::systemJapaneseMessage(kDomain, key)
                                                                      : ownTranslation(key);
        if (translation != nullptr) text = translation;
    }
    if (found != nullptr) *found = text != key;
    return text;
}

}  // namespace catalogue
