// Lookups where the tool chain has no gettext library (Windows): the same
// catalogue file, read by the project's own reader of the .mo format. The
// catalogue is Japanese and UTF-8, like the dialogs, whatever the user's
// locale. It is read at the first lookup, so batch commands never touch it.
#include "common/catalogue.h"

#include <cstdlib>
#include <string>

#include "common/catalogue_directory.h"
#include "common/mo_catalogue.h"
#include "platform/file_system.h"
#include "platform/program_location.h"

namespace catalogue {
namespace {

struct State {
    std::string directory;  // where the catalogue is read from
    bool loaded = false;
    MoCatalogue catalogue;  // empty when there is none or it does not read
};

State state;

void load() {
    state.loaded = true;
    std::string bytes;
    if (!platform::readWholeFile(state.directory + kCatalogueFile, bytes)) return;
    if (!readMoCatalogue(std::move(bytes), state.catalogue)) state.catalogue = MoCatalogue{};
}

}  // namespace

void setUp(const char* argv0) {
    // With TEXTDOMAINDIR set no folder is bound, and the reader's own default
    // applies: share/locale beside the program, where the program's package
    // puts the catalogue.
    if (std::getenv("TEXTDOMAINDIR") == nullptr) {
        state.directory = catalogueDirectory(argv0, nullptr);
    } else {
        state.directory = platform::programDirectory(argv0) + "/share/locale";
    }
    state.loaded = false;
    state.catalogue = MoCatalogue{};
}

const char* lookup(const char* key, bool* found) {
    const char* text = key;
    if (key != nullptr && key[0] != '\0') {
        if (!state.loaded) load();
        if (const char* translation = findTranslation(state.catalogue, key)) text = translation;
    }
    if (found != nullptr) *found = text != key;
    return text;
}

}  // namespace catalogue
