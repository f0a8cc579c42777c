// The contract's user on the Win32 backend: the dialog runs in a real window
// (under Wine on an X server of the run's own: tools/wine-display-run), and
// the user's clicks and mouse buttons arrive as the system's messages.
#include <windows.h>
#include <commctrl.h>

#include "dialog_contract/backend_driver.h"
#include "gui/win32/dialog_win32.h"

namespace varnol::contract {

namespace {

// The dialog that runs, its script, and the timer a case waits for.
struct Running {
    const Script* script = nullptr;
    dialog::Window* window = nullptr;
    UINT_PTR scriptTimer = 0;
    int awaitedTimer = 0;
    bool timerFired = false;
};

Running* current = nullptr;

void CALLBACK playScript(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (current == nullptr || current->scriptTimer != timer) return;
    dialog::Window& window = *current->window;
    // The dialog's loop shows the window once no message waits: the user
    // acts on what is shown.
    if (!IsWindowVisible(window.dialog)) {
        current->scriptTimer = SetTimer(nullptr, 0, 20, playScript);
        return;
    }
    current->scriptTimer = 0;
    (*current->script)(window);
    // Closed as by the window's close box; a procedure that keeps it open
    // would wait for a user who is not there.
    if (!window.ended) SendMessageW(window.dialog, WM_CLOSE, 0, 0);
    if (!window.ended) dialog::endDialog(window, dialog::kCloseResult);
}

// Passes on the thread's messages, as the dialog's own loop does, until the
// awaited timer fired or the time is up.
void pumpMessages(dialog::Window& window, ULONGLONG milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!current->timerFired) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        MSG message;
        while (!current->timerFired && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            if (window.dialog == nullptr || !IsDialogMessageW(window.dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
}

HWND treeOf(dialog::Window& window, int id) {
    dialog::Win32Control* control = window.find(id);
    return control == nullptr ? nullptr : control->handle;
}

}  // namespace

const char* backendName() { return "Win32"; }

void reset() {}

int run(const dialog::DialogTemplate& dialogTemplate, const dialog::Procedure& procedure, const Script& script) {
    Running running;
    running.script = &script;
    const dialog::Procedure wrapped = [&](dialog::Window& window, const dialog::Event& event) {
        if (event.kind == dialog::EventKind::timer) {
            // Time runs by itself here: a tick reaches the case only when it waits for one.
            if (event.timer != running.awaitedTimer || running.timerFired) return true;
            running.timerFired = true;
        }
        const bool handled = procedure(window, event);
        if (event.kind == dialog::EventKind::init && running.window == nullptr) {
            running.window = &window;
            // A timer of the thread: it fires from the dialog's own message loop.
            running.scriptTimer = SetTimer(nullptr, 0, 0, playScript);
        }
        return handled;
    };
    current = &running;
    const int result = dialog::runModal(dialogTemplate, wrapped);
    if (running.scriptTimer != 0) KillTimer(nullptr, running.scriptTimer);
    current = nullptr;
    return result;
}

void click(dialog::Window& window, int id) {
    dialog::Win32Control* control = window.find(id);
    if (control == nullptr || control->handle == nullptr) return;
    // The system sends no mouse input to a hidden or disabled window.
    if (!IsWindowVisible(control->handle) || !IsWindowEnabled(control->handle)) return;
    SendMessageW(control->handle, BM_CLICK, 0, 0);
}

void selectTreeItem(dialog::Window& window, int id, dialog::TreeItem item) {
    if (HWND tree = treeOf(window, id)) {
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
    }
}

void mouse(dialog::Window& window, dialog::EventKind kind, dialog::MouseButton button, int x, int y) {
    UINT message = WM_MOUSEMOVE;
    WPARAM held = 0;
    if (kind != dialog::EventKind::mouseMove) {
        const bool down = kind == dialog::EventKind::mouseDown;
        switch (button) {
        case dialog::MouseButton::middle:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            held = down ? MK_MBUTTON : 0;
            break;
        case dialog::MouseButton::right:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            held = down ? MK_RBUTTON : 0;
            break;
        default:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            held = down ? MK_LBUTTON : 0;
            break;
        }
    }
    // A picture control lets the mouse through to the dialog, which gets the
    // message in its client coordinates.
    SendMessageW(window.dialog, message, held, MAKELPARAM(x, y));
}

bool growWindow(dialog::Window& window, int width, int height) {
    if ((GetWindowLongW(window.dialog, GWL_STYLE) & WS_THICKFRAME) == 0) return false;
    RECT outer = {};
    GetWindowRect(window.dialog, &outer);
    SetWindowPos(window.dialog, nullptr, 0, 0, outer.right - outer.left + width, outer.bottom - outer.top + height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void wheel(dialog::Window& window, int x, int y, int notches) {
    // The wheel's message carries a point on the screen.
    POINT point = {x, y};
    ClientToScreen(window.dialog, &point);
    SendMessageW(window.dialog, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(notches * WHEEL_DELTA))),
                 MAKELPARAM(point.x, point.y));
}

bool tick(dialog::Window& window, int timer) {
    if (current == nullptr) return false;
    current->awaitedTimer = timer;
    current->timerFired = false;
    // Every interval of the cases is well below a second.
    pumpMessages(window, 1000);
    current->awaitedTimer = 0;
    return current->timerFired;
}

bool hasEnded(dialog::Window& window) { return window.ended; }

// The system keeps a window's timers to itself.
std::optional<std::map<int, int>> runningTimers(dialog::Window&) { return std::nullopt; }

bool mouseCaptured(dialog::Window& window) { return window.dialog != nullptr && GetCapture() == window.dialog; }

std::optional<dialog::Cursor> currentCursor(dialog::Window&) {
    const HCURSOR cursor = GetCursor();
    if (cursor == LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZENS))) return dialog::Cursor::verticalResize;
    if (cursor == LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEALL))) return dialog::Cursor::move;
    return dialog::Cursor::arrow;
}

std::vector<dialog::TreeItem> treeChildren(dialog::Window& window, int id, dialog::TreeItem parent) {
    std::vector<dialog::TreeItem> children;
    HWND tree = treeOf(window, id);
    if (tree == nullptr) return children;
    LRESULT item = parent == dialog::kNoTreeItem
                       ? SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)
                       : SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, static_cast<LPARAM>(parent));
    while (item != 0) {
        children.push_back(static_cast<dialog::TreeItem>(item));
        item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item);
    }
    return children;
}

bool treeExpanded(dialog::Window& window, int id, dialog::TreeItem item) {
    HWND tree = treeOf(window, id);
    return tree != nullptr &&
           (SendMessageW(tree, TVM_GETITEMSTATE, static_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

bool treeHasChildrenMark(dialog::Window& window, int id, dialog::TreeItem item) {
    HWND tree = treeOf(window, id);
    if (tree == nullptr) return false;
    TVITEMW data = {};
    data.mask = TVIF_CHILDREN | TVIF_HANDLE;
    data.hItem = reinterpret_cast<HTREEITEM>(item);
    return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)) != 0 && data.cChildren != 0;
}

std::optional<std::string> treeTipOver(dialog::Window&, int, dialog::TreeItem) { return std::nullopt; }
std::optional<SidewaysScroll> treeScrollSideways(dialog::Window&, int, dialog::TreeItem) { return std::nullopt; }

bool hasOpenGl() { return true; }

}  // namespace varnol::contract
