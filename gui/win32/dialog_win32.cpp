// The Win32 backend of the dialog layer: running a dialog from its in-memory
// template and turning the dialog's messages into the layer's events.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include "gui/win32/dialog_win32.h"
#include "platform/windows/windows_common.h"

namespace varnol::dialog {

// ---------------------------------------------------------------- texts

namespace win32 {

std::wstring wide(const std::string& text) {
    std::wstring result;
    if (!platform::windows::wideFromUtf8(text, result, platform::windows::InvalidText::replace)) result.clear();
    return result;
}

std::string utf8(const std::wstring& text) {
    std::string result;
    if (!platform::windows::utf8FromWide(text, result, platform::windows::InvalidText::replace)) result.clear();
    return result;
}

std::string utf8(const wchar_t* text) { return text == nullptr ? std::string() : utf8(std::wstring(text)); }

std::wstring systemLines(const std::string& text) {
    std::wstring result;
    for (const wchar_t c : wide(withNewlines(text))) {
        if (c == L'\n') result.push_back(L'\r');
        result.push_back(c);
    }
    return result;
}

std::string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return std::string();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return utf8(text);
}

HWND consoleOwner() {
    // The console window carries the console's title and its own class.
    wchar_t title[512];
    const DWORD length = GetConsoleTitleW(title, 512);
    HWND owner = length > 0 ? FindWindowW(L"ConsoleWindowClass", title) : nullptr;
    // Where no such window exists (newer terminals, Wine), the system still
    // names the console window of the process.
    if (owner == nullptr) owner = GetConsoleWindow();
    return owner;
}

void collectControls(Window& window) {
    // The dialog's children come in template order, also those without an id.
    HWND child = GetWindow(window.dialog, GW_CHILD);
    for (const ControlTemplate& control : window.source.controls) {
        if (child != nullptr) {
            fitCaption(window, child, control);
            child = GetWindow(child, GW_HWNDNEXT);
        }
        if (control.id < 0) continue;
        Win32Control& state = window.controls[control.id];
        state.source = &control;
        state.handle = GetDlgItem(window.dialog, control.id);
        if (control.kind == ControlKind::dropDownList && state.handle != nullptr) {
            // The template's height is that of the opened list.
            RECT units = {0, 0, 0, control.height};
            MapDialogRect(window.dialog, &units);
            state.dropHeight = units.bottom;
        }
    }
}

}  // namespace win32

// ---------------------------------------------------------------- events

bool Window::deliver(const Event& event) {
    if (ended) return true;
    const bool handled = procedure(*this, event);
    if (!handled && event.kind == EventKind::close && !ended) endDialog(*this, kCloseResult);
    return handled;
}

namespace {

// A user's pick in a drop-down list is reported once, also when it is the
// item already selected. The system tells of a pick by two notifications,
// in an order that differs between systems: "selection ended well" (a
// confirmed pick, also of the same item) and "selection changed" (also sent
// while the user moves through the opened list, and for arrow keys on the
// closed list, where no "ended well" may follow). The first of the two for
// one pick is reported; opening the list starts a new pick.
Notification dropDownNotification(Win32Control& control, WORD code) {
    if (code == CBN_DROPDOWN) {
        control.reportedPick = -1;
        return Notification::dropDown;
    }
    if (code != CBN_SELENDOK && code != CBN_SELCHANGE) return Notification::none;
    if (code == CBN_SELCHANGE && SendMessageW(control.handle, CB_GETDROPPEDSTATE, 0, 0) != FALSE) {
        return Notification::none;  // still choosing
    }
    const int selection = static_cast<int>(SendMessageW(control.handle, CB_GETCURSEL, 0, 0));
    if (selection < 0) return Notification::none;
    if (selection == control.reportedPick) {
        control.reportedPick = -1;  // the second notification of that pick
        return Notification::none;
    }
    control.reportedPick = selection;
    return Notification::selectionChanged;
}

Notification notificationOf(Win32Control& control, WORD code) {
    switch (control.source->kind) {
    case ControlKind::pushButton:
    case ControlKind::defaultPushButton:
    case ControlKind::radioButton: return code == BN_CLICKED ? Notification::clicked : Notification::none;
    case ControlKind::dropDownList: return dropDownNotification(control, code);
    case ControlKind::edit:
        return code == EN_CHANGE && (control.source->styles & style::notifyChange) != 0 ? Notification::editChanged
                                                                                       : Notification::none;
    default: return Notification::none;
    }
}

BOOL onCommand(Window& window, WPARAM wParam) {
    const int id = LOWORD(wParam);
    Win32Control* control = window.find(id);
    if (control == nullptr) {
        // Escape (and the close entry of a dialog without a cancel button)
        // arrives as the cancel command.
        if (id != IDCANCEL) return FALSE;
        Event close;
        close.kind = EventKind::close;
        window.deliver(close);
        return TRUE;
    }
    const Notification notification = notificationOf(*control, HIWORD(wParam));
    if (notification == Notification::none) return FALSE;
    Event event;
    event.kind = EventKind::command;
    event.control = id;
    event.notification = notification;
    return window.deliver(event) ? TRUE : FALSE;
}

BOOL onNotify(Window& window, const NMHDR& header, LPARAM lParam) {
    if (header.code != TVN_SELCHANGEDW && header.code != TVN_SELCHANGEDA) return FALSE;
    Event event;
    event.kind = EventKind::notify;
    event.control = static_cast<int>(header.idFrom);
    event.notification = Notification::treeSelectionChanged;
    // The new item sits at the same place in the ANSI and the wide form.
    event.item = reinterpret_cast<TreeItem>(reinterpret_cast<const NMTREEVIEWW*>(lParam)->itemNew.hItem);
    // No message result is set: an in-place label edit is never accepted.
    return window.deliver(event) ? TRUE : FALSE;
}

BOOL onScroll(Window& window, WPARAM wParam, HWND bar) {
    if (bar == nullptr) return FALSE;
    Event event;
    event.kind = EventKind::scroll;
    event.control = GetDlgCtrlID(bar);
    switch (LOWORD(wParam)) {
    case SB_LINELEFT: event.scrollCode = ScrollCode::lineLeft; break;
    case SB_LINERIGHT: event.scrollCode = ScrollCode::lineRight; break;
    case SB_PAGELEFT: event.scrollCode = ScrollCode::pageLeft; break;
    case SB_PAGERIGHT: event.scrollCode = ScrollCode::pageRight; break;
    case SB_THUMBTRACK: event.scrollCode = ScrollCode::thumbTrack; break;
    case SB_THUMBPOSITION: event.scrollCode = ScrollCode::thumbPosition; break;
    default: event.scrollCode = ScrollCode::endScroll; break;
    }
    if (event.scrollCode == ScrollCode::thumbTrack || event.scrollCode == ScrollCode::thumbPosition) {
        // The message's own position has 16 bits; the bar knows the whole value.
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS | SIF_POS;
        GetScrollInfo(bar, SB_CTL, &info);
        event.scrollPosition = event.scrollCode == ScrollCode::thumbTrack ? info.nTrackPos : info.nPos;
    }
    return window.deliver(event) ? TRUE : FALSE;
}

BOOL onSetCursor(Window& window) {
    if (window.cursor == nullptr) return FALSE;
    SetCursor(window.cursor);
    SetWindowLongPtrW(window.dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
}

// The layout the procedure left at its start: the smallest one.
void rememberLayout(Window& window) {
    for (auto& [id, control] : window.controls) window.startRects[id] = controlRect(window, id);
    RECT client = {};
    GetClientRect(window.dialog, &client);
    window.startClient = {client.right, client.bottom};
    RECT outer = {};
    GetWindowRect(window.dialog, &outer);
    window.smallestWindow = {outer.right - outer.left, outer.bottom - outer.top};
}

// Moves and stretches the controls by their anchors for a client area of
// width x height.
void layOutGrown(Window& window, int width, int height) {
    for (auto& [id, control] : window.controls) {
        const auto start = window.startRects.find(id);
        if (start == window.startRects.end() || control.handle == nullptr) continue;
        const Rect rect = grownRect(start->second, control.source->styles, width - window.startClient.cx,
                                    height - window.startClient.cy);
        SetWindowPos(control.handle, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    win32::placeGlPictures(window);
    win32::fitScrollBars(window);
    InvalidateRect(window.dialog, nullptr, TRUE);
}

bool isMouseMessage(UINT message) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return true;
    default: return false;
    }
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<Window*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        window->dialog = dialog;
        win32::collectControls(*window);
        Event init;
        init.kind = EventKind::init;
        window->deliver(init);
        if (isResizable(window->source)) rememberLayout(*window);
        win32::fitScrollBars(*window);
        return TRUE;  // the system gives the first control the focus
    }
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (window == nullptr) return FALSE;
    if (isMouseMessage(message)) {
        const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        win32::deliverMouse(*window, message, wParam, point);
        return TRUE;
    }
    if (message == WM_MOUSEWHEEL) {
        // The wheel's point is on the screen.
        POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(dialog, &point);
        win32::deliverMouse(*window, message, wParam, point);
        return TRUE;
    }
    switch (message) {
    case WM_COMMAND: return onCommand(*window, wParam);
    case WM_NOTIFY: return onNotify(*window, *reinterpret_cast<const NMHDR*>(lParam), lParam);
    case WM_HSCROLL: return onScroll(*window, wParam, reinterpret_cast<HWND>(lParam));
    case WM_TIMER: {
        Event event;
        event.kind = EventKind::timer;
        event.timer = static_cast<int>(wParam);
        return window->deliver(event) ? TRUE : FALSE;
    }
    case WM_SETCURSOR: return onSetCursor(*window);
    case WM_CLOSE: {
        Event event;
        event.kind = EventKind::close;
        window->deliver(event);
        return TRUE;
    }
    case WM_SIZE:
        if (!window->startRects.empty()) layOutGrown(*window, LOWORD(lParam), HIWORD(lParam));
        return FALSE;
    case WM_GETMINMAXINFO:
        if (window->smallestWindow.cx > 0) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize.x = window->smallestWindow.cx;
            limits->ptMinTrackSize.y = window->smallestWindow.cy;
            return TRUE;
        }
        return FALSE;
    case WM_MOVE:
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
        win32::placeGlPictures(*window);
        return FALSE;
    case WM_DESTROY:
        win32::destroyGlPictures(*window);
        window->ended = true;
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

namespace win32 {

void deliverMouse(Window& window, UINT message, WPARAM wParam, POINT point) {
    Event event;
    switch (message) {
    case WM_MOUSEMOVE: event.kind = EventKind::mouseMove; break;
    case WM_MOUSEWHEEL:
        event.kind = EventKind::mouseWheel;
        event.wheel = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        break;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN: event.kind = EventKind::mouseDown; break;
    default: event.kind = EventKind::mouseUp; break;
    }
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: event.button = MouseButton::left; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: event.button = MouseButton::middle; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: event.button = MouseButton::right; break;
    default: event.button = MouseButton::none; break;
    }
    event.x = point.x;
    event.y = point.y;
    window.deliver(event);
}

}  // namespace win32

// ---------------------------------------------------------------- running

uint32_t faceColour() { return static_cast<uint32_t>(GetSysColor(COLOR_BTNFACE)); }

bool windowsAvailable(std::string& reason) {
    // Without a desktop (a service, or Wine without an X display) no window
    // can be made; find out once with a window nobody sees.
    static int known = -1;
    if (known < 0) {
        HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        known = probe != nullptr ? 1 : 0;
        if (probe != nullptr) DestroyWindow(probe);
    }
    if (known == 0) reason = "no desktop to show windows on";
    return known == 1;
}

int runModal(const DialogTemplate& dialogTemplate, const Procedure& procedure) {
    std::string reason;
    if (!windowsAvailable(reason)) return kNotShown;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    Window window(dialogTemplate, procedure);
    const std::vector<WORD> memory =
        win32::buildDialogTemplate(dialogTemplate, win32::dialogFontName(dialogTemplate));
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                                   reinterpret_cast<LPCDLGTEMPLATEW>(memory.data()),
                                                   win32::consoleOwner(), dialogProcedure,
                                                   reinterpret_cast<LPARAM>(&window));
    win32::releaseFonts(window);
    if (result == -1) return kNotShown;
    return static_cast<int>(result);
}

void endDialog(Window& window, int result) {
    if (window.ended) return;
    window.ended = true;
    if (window.dialog != nullptr) EndDialog(window.dialog, result);
}

}  // namespace varnol::dialog
