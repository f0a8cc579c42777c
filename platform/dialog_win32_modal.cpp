// The Win32 backend of the dialog layer: message boxes, the common open,
// save and colour dialogs, the shell's folder browser and opening a file
// with its associated application.
#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "platform/desktop_open.h"
#include "platform/dialog_win32.h"
#include "platform/file_system.h"

namespace dialog {

namespace {

HWND ownerHandle(Window* owner) { return owner == nullptr ? nullptr : owner->dialog; }

// Room for long paths; the choosers never fill more than they are given.
constexpr DWORD kPathRoom = 4096;

bool chooseFile(Window* owner, const std::string& title, std::string& path, bool open) {
    std::vector<wchar_t> chosen(kPathRoom, L'\0');
    const std::wstring caption = win32::wide(title);
    const std::wstring start = win32::wide(platform::currentDirectory());
    OPENFILENAMEW request = {};
    // The record without the fields of later system versions.
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    request.hwndOwner = ownerHandle(owner);
    request.lpstrFile = chosen.data();
    request.nMaxFile = kPathRoom;
    request.lpstrTitle = caption.c_str();
    request.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    // No filter and no default extension; the current directory stays where it is.
    request.Flags = OFN_NOCHANGEDIR;
    const BOOL confirmed = open ? GetOpenFileNameW(&request) : GetSaveFileNameW(&request);
    if (confirmed == FALSE || chosen[0] == L'\0') return false;
    path = win32::utf8(chosen.data());
    return true;
}

}  // namespace

void messageBox(Window* owner, const std::string& text, MessageIcon icon) {
    UINT style = MB_OK;
    switch (icon) {
    case MessageIcon::none: break;
    case MessageIcon::information: style |= MB_ICONINFORMATION; break;
    case MessageIcon::warning: style |= MB_ICONWARNING; break;
    case MessageIcon::error: style |= MB_ICONERROR; break;
    }
    // No caption of our own: the system's default one.
    MessageBoxW(ownerHandle(owner), win32::systemLines(text).c_str(), nullptr, style);
}

bool chooseOpenFile(Window* owner, const std::string& title, std::string& path) {
    return chooseFile(owner, title, path, true);
}

bool chooseSaveFile(Window* owner, const std::string& title, std::string& path) {
    return chooseFile(owner, title, path, false);
}

bool chooseFolder(Window* owner, const std::string& title, std::string& path) {
    // The shell's browser needs COM on this thread.
    const HRESULT com = CoInitialize(nullptr);
    wchar_t displayName[MAX_PATH] = {};
    const std::wstring caption = win32::wide(title);
    BROWSEINFOW request = {};
    request.hwndOwner = ownerHandle(owner);
    request.pidlRoot = nullptr;  // the desktop
    request.pszDisplayName = displayName;
    request.lpszTitle = caption.c_str();
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    bool chosen = false;
    if (PIDLIST_ABSOLUTE folder = SHBrowseForFolderW(&request)) {
        wchar_t folderPath[MAX_PATH] = {};
        if (SHGetPathFromIDListW(folder, folderPath) != FALSE && folderPath[0] != L'\0') {
            path = win32::utf8(folderPath);
            chosen = true;
        }
        CoTaskMemFree(folder);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

bool chooseColour(Window* owner, uint32_t& colour, uint32_t customColours[16], const std::string& title) {
    (void)title;  // the system's chooser has a title of its own
    static_assert(sizeof(COLORREF) == sizeof(uint32_t), "custom colours are COLORREF values");
    CHOOSECOLORW request = {};
    request.lStructSize = sizeof request;
    request.hwndOwner = ownerHandle(owner);
    request.rgbResult = colour;
    request.lpCustColors = reinterpret_cast<COLORREF*>(customColours);
    request.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (ChooseColorW(&request) == FALSE) return false;
    colour = request.rgbResult;
    return true;
}

bool openWithDesktop(const std::string& path, std::string& reason) {
    return platform::openWithDesktopApplication(path, reason);
}

}  // namespace dialog
