// A system whose tool chain has no gettext library (Windows): no catalogue
// service; the catalogue file is read by the project's own reader.
#include "platform/system_messages.h"

namespace platform {

bool systemMessagesAvailable() { return false; }
void bindSystemMessages(const char*, const char*) {}
const char* systemJapaneseMessage(const char*, const char*) { return nullptr; }
const char* installedLocaleDirectory() { return nullptr; }

}  // namespace platform
