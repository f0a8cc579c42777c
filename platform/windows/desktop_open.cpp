// Opening a file with its associated application through the shell, with
// the default verb, without waiting for the application.
#include "platform/desktop_open.h"

#include <objbase.h>
#include <shellapi.h>

#include "platform/file_system.h"
#include "platform/windows/windows_common.h"

namespace varnol::platform {

namespace {

DesktopOpenResult shellFailure(INT_PTR code) {
    switch (code) {
    case 0:
    case SE_ERR_OOM: return {DesktopOpenFailure::outOfResources, {}};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return {DesktopOpenFailure::fileNotFound, {}};
    case SE_ERR_ACCESSDENIED: return {DesktopOpenFailure::accessDenied, {}};
    case SE_ERR_NOASSOC: return {DesktopOpenFailure::noApplication, {}};
    case SE_ERR_ASSOCINCOMPLETE: return {DesktopOpenFailure::incompleteAssociation, {}};
    default: return {DesktopOpenFailure::shellError, {std::to_string(static_cast<long long>(code))}};
    }
}

}  // namespace

DesktopOpenResult openWithDesktopApplication(const std::string& path) {
    std::wstring name;
    if (!windows::wideFromUtf8(fullPath(path), name) || name.empty()) return {DesktopOpenFailure::invalidName, {}};
    // The shell may hand the work to COM objects of its own, which may go on
    // after the call: COM stays set up on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, name.c_str(), nullptr, nullptr, SW_SHOWDEFAULT));
    if (result > 32) return {};
    return shellFailure(result);
}

}  // namespace varnol::platform
