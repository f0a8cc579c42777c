// The message catalogue "lorvane.l": display names (Japanese) for the Korean
// name components of entries, and for the viewer's parts and motions. Keys
// are byte strings (EUC-KR for entry names); translations are UTF-8.
#pragma once

namespace catalogue {

constexpr char kDomain[] = "lorvane.l";

// Makes "lorvane.l" the current message domain. Unless TEXTDOMAINDIR is set,
// binds it to "./share/locale" when that holds the catalogue, else to the
// first of these that does: share/locale beside the program, ../share/locale
// beside it, and the directory that installing puts it in; with none, to
// "./share/locale" all the same.
void setUp(const char* argv0);

// The translation of key, or key itself when the catalogue has none (found
// tells which). An empty key is never translated.
const char* lookup(const char* key, bool* found = nullptr);

}  // namespace catalogue
