/*
 * Chooses the interface language from the Windows display language and builds the path of the
 * program's data folder under the user's roaming application data.
 */
#include "platform/user_settings.h"

#include <shlobj.h>

#include "platform/windows/windows_common.h"

namespace varnol::platform {

std::string userInterfaceLanguage() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? "ja" : "en";
}

std::string userDataDirectory() {
    wchar_t folder[MAX_PATH] = {};
    std::wstring wide;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        wide = folder;
    } else if (const wchar_t* variable = _wgetenv(L"APPDATA")) {
        wide = variable;
    }
    std::string text;
    // Empty means no folder was found or its name has no UTF-8 form; text.back() below needs this
    // check.
    if (wide.empty() || !windows::utf8FromWide(wide, text)) return std::string();
    if (text.back() != '\\' && text.back() != '/') text.push_back('\\');
    return text + "varnol";
}

}  // namespace varnol::platform
