// The message catalogue "lorvane.l": display names for the Korean name
// components of entries and for the viewer's parts and motions, and, for
// windows that speak English, the English of every window text. Keys are
// byte strings (EUC-KR for entry names, UTF-8 for window texts);
// translations are UTF-8. Lookups do not depend on the user's locale being
// installed: the catalogue files are read directly.
//
// There is one catalogue per language of the windows: Japanese, and English
// for every other language. A user's own catalogue of the same form, in the
// user's data folder, is read before the bundled one: its entries win.
#pragma once

#include <string>

#include "names/ui_language.h"

namespace varnol::catalogue {

constexpr char kDomain[] = "lorvane.l";

// Chooses where the bundled catalogues of "lorvane.l" are read from (at the
// first lookup) and the language of the windows (the user's, see
// userLanguage). Unless TEXTDOMAINDIR is set: "./share/locale" when that
// holds the catalogue, else the first of these that does: share/locale
// beside the program, ../share/locale beside it, and the directory that
// installing puts it in; with none, "./share/locale" all the same. With
// TEXTDOMAINDIR set, no folder is looked for: the system's catalogue
// library's default directory (share/locale beside the program where the
// system has no such library).
void setUp(const char* argv0);

// Changes the language of the lookups (setUp sets the user's); the
// catalogues are read again at the next lookup.
void useLanguage(Language language);
Language currentLanguage();

// The translation of key, or key itself when neither the user's catalogue
// nor the bundled one has it (found tells which). An empty key is never
// translated.
const char* lookup(const char* key, bool* found = nullptr);

// A text of the windows, written in Japanese: itself, byte for byte, when
// the windows speak Japanese; otherwise the English of each of its lines
// (a "\r" ends a line) from the catalogue, a line without English kept as it
// is. found (when given) tells whether every line that is not ASCII alone
// had its English.
std::string windowText(const std::string& japanese, bool* found = nullptr);

// The user's own catalogue for a language below the user's data folder
// (platform/user_settings.h): FOLDER/ja/lorvane.l.mo or FOLDER/en/lorvane.l.mo.
// Empty when the system names no such folder.
std::string userCatalogueFile(Language language);

}  // namespace varnol::catalogue
