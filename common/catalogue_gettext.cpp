// Lookups go through gettext. The catalogue is Japanese, like the dialogs, so
// every lookup asks for Japanese, whatever the user's locale: it runs under a
// locale object whose messages category is a Japanese locale (glibc's gettext
// answers nothing in the C locale). Translations come back as UTF-8.
#include "common/catalogue.h"

#include <libintl.h>
#include <locale.h>

#include <cstdlib>

#include "common/catalogue_directory.h"

#ifndef VARNOL_INSTALL_LOCALEDIR
#define VARNOL_INSTALL_LOCALEDIR "/usr/local/share/locale"
#endif

namespace catalogue {
namespace {

locale_t japaneseMessages = nullptr;
bool japaneseOpened = false;  // opened at the first lookup: batch commands never need it

locale_t openJapaneseMessages() {
    for (const char* name : {"ja_JP.UTF-8", "ja_JP.utf8", "ja_JP.eucJP", "ja_JP"}) {
        if (locale_t messages = newlocale(LC_MESSAGES_MASK, name, static_cast<locale_t>(0))) return messages;
    }
    return nullptr;
}

}  // namespace

void setUp(const char* argv0) {
    if (std::getenv("TEXTDOMAINDIR") == nullptr) {
        bindtextdomain(kDomain, catalogueDirectory(argv0, VARNOL_INSTALL_LOCALEDIR).c_str());
    }
    bind_textdomain_codeset(kDomain, "UTF-8");
    textdomain(kDomain);
}

const char* lookup(const char* key, bool* found) {
    const char* text = key;
    if (key != nullptr && key[0] != '\0') {
        if (!japaneseOpened) {
            japaneseMessages = openJapaneseMessages();
            japaneseOpened = true;
        }
        // Without a Japanese locale on this system the user's own locale is
        // asked, which finds the catalogue when it is a Japanese one.
        const locale_t previous = japaneseMessages != nullptr ? uselocale(japaneseMessages) : nullptr;
        text = dgettext(kDomain, key);
        if (previous != nullptr) uselocale(previous);
    }
    if (found != nullptr) *found = text != key;
    return text;
}

}  // namespace catalogue
