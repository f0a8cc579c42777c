// What the system knows about the user that the windows follow: the language
// of the user's interface and the folder that holds the user's own data.
#pragma once

#include <string>

namespace varnol::platform {

// The user's interface language as the system itself records it ("ja" for
// Japanese, "en" for any other), or empty where the environment variables
// of the locale decide (POSIX).
std::string userInterfaceLanguage();

// The folder for this program's data of the user, without a final
// separator: $XDG_DATA_HOME/varnol (an absolute XDG_DATA_HOME only), else
// $HOME/.local/share/varnol on POSIX; %APPDATA%\varnol on Windows. Empty
// when the system names none. The folder may not exist.
std::string userDataDirectory();

}  // namespace varnol::platform
