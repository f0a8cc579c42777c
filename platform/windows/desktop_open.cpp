// Opening a file with its associated application through the shell, with
// the default verb, without waiting for the application.
#include "platform/desktop_open.h"

#include <objbase.h>
#include <shellapi.h>

#include "platform/file_system.h"
#include "platform/windows/windows_common.h"

namespace platform {

namespace {

std::string shellFailure(INT_PTR code) {
    switch (code) {
    case 0: return "the system is out of memory or resources";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "the file was not found";
    case SE_ERR_ACCESSDENIED: return "access was denied";
    case SE_ERR_NOASSOC: return "no application is associated with this kind of file";
    case SE_ERR_ASSOCINCOMPLETE: return "the association of this kind of file is incomplete";
    default: return "the shell answered " + std::to_string(static_cast<long long>(code));
    }
}

}  // namespace

bool openWithDesktopApplication(const std::string& path, std::string& reason) {
    std::wstring name;
    if (!windows::wideFromUtf8(fullPath(path), name) || name.empty()) {
        reason = "the name is not valid";
        return false;
    }
    // The shell may hand the work to COM objects of its own, which may go on
    // after the call: COM stays set up on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, name.c_str(), nullptr, nullptr, SW_SHOWDEFAULT));
    if (result > 32) return true;
    reason = "can not open it: " + shellFailure(result);
    return false;
}

}  // namespace platform
