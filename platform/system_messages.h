// The system's own message catalogues, where it has a service for them
// (gettext): a message domain bound to a folder of compiled catalogues, asked
// for Japanese translations whatever the user's locale, answers in UTF-8.
// Where the system has none, the caller reads the catalogue file itself.
#pragma once

namespace platform {

// True where the functions below do something.
bool systemMessagesAvailable();

// Makes domain the current message domain, its answers UTF-8, and binds it
// to directory (nullptr: leaves the system's binding as it is).
void bindSystemMessages(const char* domain, const char* directory);

// The Japanese translation of key in domain, or nullptr when there is none.
const char* systemJapaneseMessage(const char* domain, const char* key);

// Where installing puts catalogues on this system; nullptr when nowhere.
const char* installedLocaleDirectory();

}  // namespace platform
