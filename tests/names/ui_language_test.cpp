// Which language the windows speak, from the locale variables alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "names/ui_language.h"

namespace varnol {

using catalogue::Language;

namespace {

struct Case {
    std::map<std::string, std::string> variables;
    Language expected;
};

Language languageOf(const std::map<std::string, std::string>& variables) {
    return catalogue::languageFromEnvironment([&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

std::string describe(const std::map<std::string, std::string>& variables) {
    std::string text;
    for (const auto& [name, value] : variables) text += name + "=" + value + " ";
    return text.empty() ? "(nothing set)" : text;
}

}  // namespace

TEST(WindowLanguage, FollowsTheLocaleVariablesInTheirOrder) {
    const Language ja = Language::japanese;
    const Language en = Language::english;
    const Case cases[] = {
        {{}, en},
        {{{"LANG", "ja_JP.UTF-8"}}, ja},
        {{{"LANG", "ja_JP.eucJP"}}, ja},
        {{{"LANG", "ja"}}, ja},
        {{{"LANG", "ja_JP@modifier"}}, ja},
        {{{"LANG", "en_US.UTF-8"}}, en},
        {{{"LANG", "de_DE.UTF-8"}}, en},
        {{{"LANG", "jam_JM"}}, en},           // another language whose code starts with "ja"
        {{{"LANG", "C"}}, en},
        {{{"LANG", "C.UTF-8"}}, en},
        {{{"LANG", "POSIX"}}, en},
        {{{"LANG", ""}}, en},
        // LC_MESSAGES before LANG, LC_ALL before both; empty ones do not count.
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, ja},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, en},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, ja},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "C"}}, en},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}}, ja},
        // LANGUAGE comes first, but only when the locale is not C.
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, ja},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en_GB:en"}}, en},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:ja_JP:en"}}, ja},  // no catalogue for fr: ja is next
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:en:ja"}}, en},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "fr:de"}}, ja},        // nothing usable: the locale decides
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", ""}}, ja},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "::en"}}, en},
        {{{"LANGUAGE", "ja"}}, en},
        {{{"LANG", "C"}, {"LANGUAGE", "ja"}}, en},
        {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "ja_JP"}}, en},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageOf(c.variables), c.expected) << describe(c.variables);
    }
}

}  // namespace varnol
