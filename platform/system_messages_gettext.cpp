// gettext answers nothing in the C locale, so every lookup runs under a locale
// object whose messages category is a Japanese locale.
#include <libintl.h>
#include <locale.h>

#include <initializer_list>

#include "platform/system_messages.h"

#ifndef VARNOL_INSTALL_LOCALEDIR
#define VARNOL_INSTALL_LOCALEDIR "/usr/local/share/locale"
#endif

namespace platform {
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

bool systemMessagesAvailable() { return true; }

void bindSystemMessages(const char* domain, const char* directory) {
    if (directory != nullptr) bindtextdomain(domain, directory);
    bind_textdomain_codeset(domain, "UTF-8");
    textdomain(domain);
}

const char* systemJapaneseMessage(const char* domain, const char* key) {
    if (!japaneseOpened) {
        japaneseMessages = openJapaneseMessages();
        japaneseOpened = true;
    }
    // Without a Japanese locale on this system the user's own locale is
    // asked, which finds the catalogue when it is a Japanese one.
    const locale_t previous = japaneseMessages != nullptr ? uselocale(japaneseMessages) : nullptr;
    const char* text = dgettext(domain, key);
    if (previous != nullptr) uselocale(previous);
    return text != key ? text : nullptr;
}

const char* installedLocaleDirectory() { return VARNOL_INSTALL_LOCALEDIR; }

}  // namespace platform
