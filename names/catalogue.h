// The message catalogue "lorvane.l": display names (Japanese) for the Korean
// name components of entries, and for the viewer's parts and motions. Keys
// are byte strings (EUC-KR for entry names); translations are UTF-8. Lookups
// do not depend on the user's locale: the catalogue file is read directly.
#pragma once

namespace catalogue {

constexpr char kDomain[] = "lorvane.l";

// Chooses where the catalogue of "lorvane.l" is read from (at the first
// lookup). Unless TEXTDOMAINDIR is set: "./share/locale" when that holds the
// catalogue, else the first of these that does: share/locale beside the
// program, ../share/locale beside it, and the directory that installing puts
// it in; with none, "./share/locale" all the same. With TEXTDOMAINDIR set, no
// folder is looked for: the system's catalogue library's default directory
// (share/locale beside the program where the system has no such library).
void setUp(const char* argv0);

// The translation of key, or key itself when the catalogue has none (found
// tells which). An empty key is never translated.
const char* lookup(const char* key, bool* found = nullptr);

}  // namespace catalogue
