/*
 * Chooses Japanese or English. A non-empty answer from the platform settles it alone; otherwise
 * the locale variables decide. They are read through a function passed in, so the rules work on
 * any source of values.
 */
#include "names/ui_language.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/user_settings.h"

namespace varnol::catalogue {
namespace {

// "ja" followed by nothing, a territory, a code set or a modifier.
bool namesLanguage(std::string_view locale, std::string_view language) {
    if (locale.substr(0, language.size()) != language) return false;
    if (locale.size() == language.size()) return true;
    const char next = locale[language.size()];
    // The character after the prefix keeps longer words out: "ja_JP" matches "ja", but "jam" does
    // not.
    return next == '_' || next == '.' || next == '@';
}

const char* firstSet(const EnvironmentReader& variable, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = variable(name);
        // An empty variable counts as unset, so an empty LC_ALL lets LANG decide.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

}  // namespace

Language languageFromEnvironment(const EnvironmentReader& variable) {
    const char* locale = firstSet(variable, {"LC_ALL", "LC_MESSAGES", "LANG"});
    if (locale == nullptr) return Language::english;
    const std::string_view localeName = locale;
    // The last test catches forms such as "C.UTF-8".
    if (localeName == "C" || localeName == "POSIX" || namesLanguage(localeName, "C")) return Language::english;
    if (const char* list = variable("LANGUAGE")) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            // Without a colon, the rest is the last entry. In "fr:ja:en", "fr" matches neither
            // language and is passed over, then "ja" decides.
            const std::string_view entry = rest.substr(0, colon);
            if (namesLanguage(entry, "ja")) return Language::japanese;
            if (namesLanguage(entry, "en")) return Language::english;
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return namesLanguage(localeName, "ja") ? Language::japanese : Language::english;
}

Language userLanguage() {
    const std::string system = platform::userInterfaceLanguage();
    if (!system.empty()) return system == "ja" ? Language::japanese : Language::english;
    return languageFromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace varnol::catalogue
