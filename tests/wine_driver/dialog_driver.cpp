// A small Windows program for the tests of the Win32 dialogs: it finds the
// dialog that is on the screen and tells where its controls are and what
// they show, so that a test can click and type on them through the X server
// as a user would, and check what the dialog shows.
//
//   dialog_driver rect ID         the control's rectangle on the screen: "left top right bottom"
//   dialog_driver dialog ID       the rectangle of the dialog that holds the control
//   dialog_driver text ID         the control's text (UTF-8)
//   dialog_driver item ID INDEX   the text of a drop-down list's item (UTF-8)
//
// The dialog is the visible top-level dialog window, of any process, with a
// control of that id. Exit status 0 when it was found, 1 when not, 2 for a
// wrong command line.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace varnol {

namespace {

struct Search {
    int id;
    HWND dialog;
    HWND control;
};

BOOL CALLBACK visit(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (!IsWindowVisible(window) || std::wcscmp(className, L"#32770") != 0) return TRUE;
    HWND control = GetDlgItem(window, search->id);
    if (control == nullptr) return TRUE;
    search->dialog = window;
    search->control = control;
    return FALSE;
}

void printUtf8(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), needed, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void printRect(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    // The texts' own line ends reach the test unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string command = argv[1];
    Search search = {std::atoi(argv[2]), nullptr, nullptr};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    if (search.control == nullptr) return 1;
    if (command == "rect") {
        printRect(search.control);
    } else if (command == "dialog") {
        printRect(search.dialog);
    } else if (command == "text") {
        wchar_t text[4096] = {};
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(search.control, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                            5000, &ignored);
        printUtf8(text);
    } else if (command == "item" && argc >= 4) {
        const WPARAM index = static_cast<WPARAM>(std::atoi(argv[3]));
        DWORD_PTR length = 0;
        if (SendMessageTimeoutW(search.control, CB_GETLBTEXTLEN, index, 0, SMTO_ABORTIFHUNG, 5000, &length) == 0 ||
            static_cast<LONG_PTR>(length) < 0 || length > 4000) {
            return 1;
        }
        wchar_t text[4096] = {};
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(search.control, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                            5000, &ignored);
        printUtf8(text);
    } else {
        return 2;
    }
    return 0;
}
