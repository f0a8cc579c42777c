// The Win32 backend of the dialog layer: message boxes, the common open,
// save and colour dialogs, the shell's folder browser and opening a file
// with its associated application.
#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
#include <commctrl.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui/dialog_shared.h"
#include "platform/desktop_open.h"
#include "gui/win32/dialog_win32.h"
#include "platform/file_system.h"

namespace varnol::dialog {

namespace {

// A null owner gives a box that belongs to no window and disables none.
HWND ownerHandle(Window* owner) { return owner == nullptr ? nullptr : owner->dialog; }

// Room for long paths; the choosers never fill more than they are given.
constexpr DWORD kPathRoom = 4096;

// On entry path names where to start, and an empty one means the current directory. It is
// overwritten only when a file was chosen.
bool chooseFile(Window* owner, const std::string& title, std::string& path, bool open) {
    // The leading zero tells the chooser that no file name is filled in beforehand. Its size
    // counts characters, not bytes, as nMaxFile does.
    std::vector<wchar_t> chosen(kPathRoom, L'\0');
    const std::wstring caption = win32::wide(title);
    const std::wstring start = win32::wide(path.empty() ? platform::currentDirectory() : path);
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
    // FALSE covers a cancel as well as a failure, such as a name longer than the buffer; the
    // caller can't tell them apart.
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

namespace {

// Selects the folder to start in once the shell's browser is up.
int CALLBACK startInFolder(HWND browser, UINT message, LPARAM, LPARAM start) {
    // TRUE says that the last argument is a path string and not an item id list. The selection can
    // be set only once the browser's window exists, hence the wait for this message.
    if (message == BFFM_INITIALIZED && start != 0) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

}  // namespace

bool chooseFolder(Window* owner, const std::string& title, std::string& path) {
    // The shell's browser needs COM on this thread.
    const HRESULT com = CoInitialize(nullptr);
    wchar_t displayName[MAX_PATH] = {};
    const std::wstring caption = win32::wide(title);
    const std::wstring start = win32::wide(path.empty() ? platform::currentDirectory() : path);
    BROWSEINFOW request = {};
    request.hwndOwner = ownerHandle(owner);
    request.pidlRoot = nullptr;  // the desktop
    request.pszDisplayName = displayName;
    request.lpszTitle = caption.c_str();
    // OK is available only for real folders of the file system, not for places such as the control
    // panel.
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    request.lpfn = startInFolder;
    // Handed to startInFolder as its last parameter. The string is a local that outlives the
    // blocking call below.
    request.lParam = reinterpret_cast<LPARAM>(start.c_str());
    bool chosen = false;
    // The item id list belongs to the caller and is freed below whether or not it turns into a
    // path.
    if (PIDLIST_ABSOLUTE folder = SHBrowseForFolderW(&request)) {
        wchar_t folderPath[MAX_PATH] = {};
        if (SHGetPathFromIDListW(folder, folderPath) != FALSE && folderPath[0] != L'\0') {
            path = win32::utf8(folderPath);
            chosen = true;
        }
        CoTaskMemFree(folder);
    }
    // Each successful CoInitialize needs its own CoUninitialize, also when COM was already up and
    // the answer was S_FALSE. A thread already set to another COM mode gets a failure, and then
    // there is nothing to undo.
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

// Colours are COLORREF values, with red in the lowest byte: 0x000000FF is pure red and 0x00FF0000
// pure blue. The chooser works directly on the caller's sixteen custom colours, so edits to them
// last from one call to the next if the caller keeps the array.
bool chooseColour(Window* owner, uint32_t& colour, uint32_t customColours[16], const std::string& title) {
    (void)title;  // the system's chooser has a title of its own
    static_assert(sizeof(COLORREF) == sizeof(uint32_t), "custom colours are COLORREF values");
    CHOOSECOLORW request = {};
    request.lStructSize = sizeof request;
    request.hwndOwner = ownerHandle(owner);
    request.rgbResult = colour;
    request.lpCustColors = reinterpret_cast<COLORREF*>(customColours);
    // CC_RGBINIT makes the chooser start from rgbResult; without it the colour passed in would be
    // ignored.
    request.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (ChooseColorW(&request) == FALSE) return false;
    colour = request.rgbResult;
    return true;
}

platform::DesktopOpenResult openWithDesktop(const std::string& path) {
    return platform::openWithDesktopApplication(path);
}

}  // namespace varnol::dialog

// ---- the progress window ----
namespace varnol::dialog {
namespace {

constexpr int kProgressBar = 1;
constexpr int kProgressCancel = 2;  // IDCANCEL: Escape presses it too
// Much finer than the 320 pixels of the bar, so the rounding to whole steps can't be seen.
constexpr int kProgressRange = 10000;

// There is one of these for the process, so only one progress run can exist at a time.
// progressBegin fills it, progressStep opens the window when the pace calls for it, and
// progressEnd clears it.
struct ProgressState {
    std::string title;
    std::string cancelText;
    bool cancellable = false;
    bool cancelled = false;
    ProgressPace pace;
    HWND owner = nullptr;
    HWND window = nullptr;
    // True only if this window disabled the owner, so that an owner disabled earlier by something
    // else stays so.
    bool ownerDisabled = false;
};

ProgressState& progressState() {
    static ProgressState state;
    return state;
}

// Handles the messages that progressStep dispatches. A cancel just sets a flag, which the working
// code learns from progressStep's result; the window stays up until progressEnd destroys it.
LRESULT CALLBACK progressWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kProgressCancel) {
        progressState().cancelled = true;
        return 0;
    }
    if (message == WM_CLOSE) {
        if (progressState().cancellable) progressState().cancelled = true;
        // Returning without DefWindowProcW matters, since the default handling of WM_CLOSE would
        // destroy the window while the state still points to it.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void showProgressWindow(ProgressState& state) {
    static const wchar_t kClass[] = L"VarnolProgress";
    static bool registered = false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Registered on first use. A failed attempt leaves the flag false, and the next window tries
    // again.
    if (!registered) {
        INITCOMMONCONTROLSEX controls = {static_cast<DWORD>(sizeof controls), ICC_PROGRESS_CLASS};
        // The progress bar's class has to be registered before a bar can be created from it.
        InitCommonControlsEx(&controls);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = progressWindowProcedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // The system takes a colour index plus one in place of a brush; the one keeps index 0
        // apart from a null brush.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClass;
        registered = RegisterClassW(&windowClass) != 0;
    }
    // The client area: 10 + 320 + 10 wide, and 10 + 24 + 10 = 44 high for the bar alone. With the
    // button it is 46 + 28 + 10 = 84 high. Moving a control means changing these sums too.
    RECT area = {0, 0, 340, state.cancellable ? 84 : 44};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Grows the rectangle by frame and caption, which makes left and top negative; the window's
    // size is therefore taken from the differences.
    AdjustWindowRect(&area, style, FALSE);
    state.window = CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, win32::wide(state.title).c_str(), style, CW_USEDEFAULT,
                                   CW_USEDEFAULT, area.right - area.left, area.bottom - area.top, state.owner,
                                   nullptr, instance, nullptr);
    if (state.window == nullptr) return;
    // For a child window the menu argument carries the control's id, by which SendDlgItemMessageW
    // finds the bar later.
    CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 320, 24, state.window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBar)), instance, nullptr);
    SendDlgItemMessageW(state.window, kProgressBar, PBM_SETRANGE32, 0, kProgressRange);
    if (state.cancellable) {
        const HWND cancel = CreateWindowExW(0, L"BUTTON", win32::wide(state.cancelText).c_str(),
                                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 130, 46, 80, 28,
                                            state.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressCancel)),
                                            instance, nullptr);
        // A button created by hand would otherwise show the old system font.
        SendMessageW(cancel, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }
    // Over the middle of the owner, which takes no input meanwhile.
    if (state.owner != nullptr) {
        RECT owner;
        GetWindowRect(state.owner, &owner);
        RECT own;
        GetWindowRect(state.window, &own);
        // Centres by halving the sum of the edges less the own width: an owner from 100 to 900 and
        // a window 346 wide give (1000 - 346) / 2 = 327, whose middle is 500.
        SetWindowPos(state.window, nullptr, (owner.left + owner.right - (own.right - own.left)) / 2,
                     (owner.top + owner.bottom - (own.bottom - own.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // EnableWindow returns zero when the window was enabled before the call.
        state.ownerDisabled = EnableWindow(state.owner, FALSE) == 0;
    }
    ShowWindow(state.window, SW_SHOWNORMAL);
    // Paints now, without waiting for the message loop, which runs only inside progressStep.
    UpdateWindow(state.window);
}

}  // namespace

// Only prepares the state; no window appears yet. An empty cancelText means a window without a
// Cancel button.
void progressBegin(Window* owner, const std::string& title, const std::string& cancelText) {
    ProgressState& state = progressState();
    state = ProgressState();
    state.title = title;
    state.cancelText = cancelText;
    state.cancellable = !cancelText.empty();
    state.owner = ownerHandle(owner);
    state.pace.begin();
}

// Called again and again by the working code, on the thread that owns the window. It moves the
// bar, lets waiting messages through and answers whether a cancel was asked for.
bool progressStep(Window* owner, uint64_t done, uint64_t total) {
    (void)owner;
    ProgressState& state = progressState();
    switch (state.pace.turn(state.window != nullptr)) {
    case ProgressPace::Turn::skip: return state.cancelled;
    case ProgressPace::Turn::show:
        showProgressWindow(state);
        // If the window can't be created, the work carries on without one.
        if (state.window == nullptr) return state.cancelled;
        break;
    case ProgressPace::Turn::update: break;
    }
    // An unknown total of 0 shows an empty bar and avoids the division. With 3 of 8 done the
    // fraction is 0.375 and the position 3750.
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    SendDlgItemMessageW(state.window, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(fraction * kProgressRange), 0);
    MSG message;
    // The null window takes messages for all windows of this thread, so the others keep painting
    // while the work runs.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The quit message is meant for the outer message loop, so it is posted again. The
            // loop must stop here, or it would fetch the same message forever.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // Gives the window a dialog's keys, such as Tab, Enter and Escape. Messages handled there
        // must not be dispatched a second time.
        if (!IsDialogMessageW(state.window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return state.cancelled;
}

void progressEnd(Window* owner) {
    (void)owner;
    ProgressState& state = progressState();
    // The owner is enabled before the window goes. In the other order the system would find it
    // disabled and could activate another application's window.
    if (state.owner != nullptr && state.ownerDisabled) EnableWindow(state.owner, TRUE);
    // Null when the run ended before the pace asked for a window.
    if (state.window != nullptr) DestroyWindow(state.window);
    state = ProgressState();
}

}  // namespace varnol::dialog

namespace varnol::dialog {
// The message boxes, choosers and colour dialog are the system's, in the
// system's language; the progress window's Cancel is given its caption by
// the caller.
void applyStockTexts(const StockTexts&) {}
}  // namespace varnol::dialog
