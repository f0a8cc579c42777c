// The language the windows speak: Japanese for a Japanese user, English for
// everyone else. Console messages are English whatever the language.
#pragma once

#include <functional>

namespace varnol::catalogue {

enum class Language { japanese, english };

// Reads one environment variable (null when unset).
using EnvironmentReader = std::function<const char*(const char* name)>;

// The language chosen by the locale variables, in the order the gettext
// library gives them: the locale is LC_ALL, else LC_MESSAGES, else LANG
// (the first that is set and not empty). When that locale is "C" or
// "POSIX" (or none is set) the windows speak English and LANGUAGE is not
// read; otherwise the first entry of the colon-separated LANGUAGE list that
// is Japanese ("ja", "ja_JP", "ja_JP.UTF-8", ...) or English ("en...")
// decides, and without such an entry the locale itself does: Japanese when
// it is a Japanese one, English otherwise.
Language languageFromEnvironment(const EnvironmentReader& variable);

// The user's language: the one the system records for the user's interface
// where it has one (Windows), else the environment's.
Language userLanguage();

}  // namespace varnol::catalogue
