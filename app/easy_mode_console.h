// Easy mode's notices as varnol's console lines.
#pragma once

#include <string>

#include "easymode/easy_mode_notices.h"

namespace varnol {

// The console text of one notice, exactly as varnol prints it. show turns
// an entry name into its shown form (nullptr: the bytes as they are).
std::string formatNotice(const easymode::Notice& notice, std::string (*show)(const char* eucKr) = nullptr);

// A sink that prints every notice on the console at once (the dialog waits
// for the user meanwhile), its entry names shown with shownName.
easymode::NoticeSink easyModeConsole();

}  // namespace varnol
