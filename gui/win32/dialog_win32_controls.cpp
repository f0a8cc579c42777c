// The Win32 backend of the dialog layer: the calls on a running dialog's
// controls, timers, mouse capture and cursors.
#include <windows.h>
#include <commctrl.h>

#include "gui/win32/dialog_win32.h"

namespace varnol::dialog {

namespace {

// Null when the dialog has no such control or its window was not created. Callers test for that
// one value, so calls with an unknown id do nothing or give a neutral answer.
HWND handleOf(Window& window, int id) {
    const Win32Control* control = window.find(id);
    return control == nullptr ? nullptr : control->handle;
}

// The guard for calls that make sense on one kind of control only: messages such as CB_* or TVM_*
// sent to another window class would mean something else there. A pointer that comes back has a
// non-null handle, so callers send to it without testing again.
Win32Control* ofKind(Window& window, int id, ControlKind kind) {
    Win32Control* control = window.find(id);
    if (control == nullptr || control->handle == nullptr || control->source->kind != kind) return nullptr;
    return control;
}

// Push buttons come in two template kinds, which is why setPushed and isPushed use this test and
// not ofKind.
bool isButton(const Win32Control& control) {
    return control.source->kind == ControlKind::pushButton || control.source->kind == ControlKind::defaultPushButton;
}

}  // namespace

// ---------------------------------------------------------------- any control

namespace win32 {

// Compares the lines of text with the whole lines that fit. The count includes lines made by word
// wrap, so it depends on the edit's width as well as on its text.
void fitVerticalScrollBar(HWND edit) {
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    RECT shown = {};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
    HDC context = GetDC(edit);
    // A device context from GetDC starts with the system font. The edit's own font must be
    // selected before measuring, and the previous one put back before the context is released.
    const HGDIOBJ previous = SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, previous);
    ReleaseDC(edit, context);
    // The metrics stay zero if the measuring call fails; a height of 1 then avoids dividing by
    // zero.
    const LONG lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
    // The division drops a partly visible line: a text area 100 pixels high with lines of 16 holds
    // 6, so 6 lines hide the bar and 7 show it.
    ShowScrollBar(edit, SB_VERT, lines > (shown.bottom - shown.top) / lineHeight ? TRUE : FALSE);
}

void fitScrollBars(Window& window) {
    for (auto& [id, control] : window.controls) {
        const uint32_t styles = control.source->styles;
        // Both styles are needed: an edit whose template asked for no vertical scroll bar must not
        // be given one here. setText makes the same test for its single edit, so the two
        // conditions have to change together.
        if (control.handle != nullptr && control.source->kind == ControlKind::edit &&
            (styles & style::multiLine) != 0 && (styles & style::verticalScroll) != 0) {
            fitVerticalScrollBar(control.handle);
        }
    }
}

}  // namespace win32

void setText(Window& window, int id, const std::string& text) {
    const Win32Control* control = window.find(id);
    if (control == nullptr || control->handle == nullptr) return;
    // Lists and trees hold items, not a window text, and are filled through the combo and tree
    // calls. The same two kinds are turned away in text().
    if (control->source->kind == ControlKind::dropDownList || control->source->kind == ControlKind::treeView) return;
    SetWindowTextW(control->handle, win32::systemLines(text).c_str());
    // The fit depends on the text, so it follows each change of text.
    win32::fitCaption(window, control->handle, *control->source);
    const uint32_t styles = control->source->styles;
    if (control->source->kind == ControlKind::edit && (styles & style::multiLine) != 0 &&
        (styles & style::verticalScroll) != 0) {
        win32::fitVerticalScrollBar(control->handle);
    }
}

std::string text(Window& window, int id) {
    const Win32Control* control = window.find(id);
    if (control == nullptr || control->handle == nullptr) return std::string();
    if (control->source->kind == ControlKind::dropDownList || control->source->kind == ControlKind::treeView) {
        return std::string();
    }
    return win32::windowText(control->handle);
}

void enable(Window& window, int id, bool enabled) {
    if (HWND handle = handleOf(window, id)) EnableWindow(handle, enabled ? TRUE : FALSE);
}

bool isEnabled(Window& window, int id) {
    // A missing control answers false, the same as a disabled one.
    HWND handle = handleOf(window, id);
    return handle != nullptr && IsWindowEnabled(handle) != FALSE;
}

Rect controlRect(Window& window, int id) {
    HWND handle = handleOf(window, id);
    if (handle == nullptr) return Rect{};
    RECT rect;
    GetWindowRect(handle, &rect);
    // A RECT is laid out as two POINTs, so one call moves both corners from the screen to the
    // dialog's client area. With the client area's corner at (300, 200), a control at (310,
    // 220)-(390, 245) gives left 10, top 20, width 80 and height 25.
    MapWindowPoints(nullptr, window.dialog, reinterpret_cast<POINT*>(&rect), 2);
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void resizeControl(Window& window, int id, int width, int height) {
    HWND handle = handleOf(window, id);
    if (handle == nullptr) return;
    // SWP_NOMOVE makes the two zeros ignored, so the control keeps its place.
    SetWindowPos(handle, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A picture's pop-up is a separate window and does not follow its control by itself; without
    // this it would keep the old size.
    win32::placeGlPictures(window);
}

// ---------------------------------------------------------------- buttons

void setChecked(Window& window, int id, bool checked) {
    if (Win32Control* control = ofKind(window, id, ControlKind::radioButton)) {
        SendMessageW(control->handle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

bool isChecked(Window& window, int id) {
    Win32Control* control = ofKind(window, id, ControlKind::radioButton);
    return control != nullptr && SendMessageW(control->handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void checkRadioButton(Window& window, int first, int last, int id) {
    for (auto& [controlId, control] : window.controls) {
        // The range includes both ends. Controls in it that are not radio buttons are passed over
        // by setChecked, and an id outside the range leaves the whole group unchecked.
        if (controlId >= first && controlId <= last) setChecked(window, controlId, controlId == id);
    }
}

void setPushed(Window& window, int id, bool pushed) {
    Win32Control* control = window.find(id);
    if (control == nullptr || control->handle == nullptr || !isButton(*control)) return;
    // Changes only how the button is drawn; no click is reported to the dialog.
    SendMessageW(control->handle, BM_SETSTATE, pushed ? TRUE : FALSE, 0);
}

bool isPushed(Window& window, int id) {
    Win32Control* control = window.find(id);
    if (control == nullptr || control->handle == nullptr || !isButton(*control)) return false;
    // The state also carries bits for focus and check, so the pushed bit is masked out and not
    // compared as a whole.
    return (SendMessageW(control->handle, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}

// ---------------------------------------------------------------- drop-down lists

void comboClear(Window& window, int id) {
    Win32Control* control = ofKind(window, id, ControlKind::dropDownList);
    if (control == nullptr) return;
    // The system's list and items hold the same entries at the same positions. Whatever changes
    // one must change the other, since comboCount and comboItemText read only items.
    SendMessageW(control->handle, CB_RESETCONTENT, 0, 0);
    control->items.clear();
    control->reportedPick = -1;
}

int comboAdd(Window& window, int id, const std::string& text) {
    Win32Control* control = ofKind(window, id, ControlKind::dropDownList);
    if (control == nullptr) return -1;
    // Unsorted lists append: the position is the current count.
    int position = static_cast<int>(control->items.size());
    if ((control->source->styles & style::sorted) != 0) position = sortedInsertPosition(control->items, text);
    const std::wstring shown = win32::wide(text);
    // CB_INSERTSTRING puts the text exactly where it is told, even in a list with the sort style,
    // whereas CB_ADDSTRING would let the system sort by its own rules and the positions in items
    // could differ.
    const LRESULT at = SendMessageW(control->handle, CB_INSERTSTRING, static_cast<WPARAM>(position),
                                    reinterpret_cast<LPARAM>(shown.c_str()));
    // Covers both CB_ERR and CB_ERRSPACE. Returning before items is touched keeps the two lists
    // equal.
    if (at < 0) return -1;
    control->items.insert(control->items.begin() + position, text);
    return position;
}

int comboCount(Window& window, int id) {
    const Win32Control* control = ofKind(window, id, ControlKind::dropDownList);
    return control == nullptr ? 0 : static_cast<int>(control->items.size());
}

void comboSelect(Window& window, int id, int index) {
    Win32Control* control = ofKind(window, id, ControlKind::dropDownList);
    if (control == nullptr) return;
    // An index out of range becomes -1, which clears the selection.
    if (index < 0 || index >= static_cast<int>(control->items.size())) index = -1;
    SendMessageW(control->handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Forgets the last reported pick, so that a later pick of the same entry is not taken for its
    // repeated notification.
    control->reportedPick = -1;
}

int comboSelection(Window& window, int id) {
    Win32Control* control = ofKind(window, id, ControlKind::dropDownList);
    if (control == nullptr) return -1;
    const LRESULT selection = SendMessageW(control->handle, CB_GETCURSEL, 0, 0);
    return selection == CB_ERR ? -1 : static_cast<int>(selection);
}

std::string comboItemText(Window& window, int id, int index) {
    const Win32Control* control = ofKind(window, id, ControlKind::dropDownList);
    if (control == nullptr || index < 0 || index >= static_cast<int>(control->items.size())) return std::string();
    // The text comes back as the UTF-8 given to comboAdd, with no trip through the system's
    // UTF-16.
    return control->items[index];
}

// Without a selection the index is -1, for which comboItemText returns an empty text.
std::string comboText(Window& window, int id) { return comboItemText(window, id, comboSelection(window, id)); }

int comboDropHeight(Window& window, int id) {
    const Win32Control* control = ofKind(window, id, ControlKind::dropDownList);
    // The height last recorded, not one measured from the window, which reports the closed box.
    return control == nullptr ? 0 : control->dropHeight;
}

void setComboDropHeight(Window& window, int id, int height) {
    Win32Control* control = ofKind(window, id, ControlKind::dropDownList);
    if (control == nullptr) return;
    // A combo box's window height is the height of its opened list; the
    // closed box keeps its own height.
    RECT rect;
    // Only the width is wanted from here: SetWindowPos takes both sizes, and the width must stay
    // as it is.
    GetWindowRect(control->handle, &rect);
    control->dropHeight = height;
    SetWindowPos(control->handle, nullptr, 0, 0, rect.right - rect.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- scroll bar

void setScrollRange(Window& window, int id, int minimum, int maximum) {
    if (Win32Control* bar = ofKind(window, id, ControlKind::horizontalScrollBar)) {
        // Set the range before the position, because the system clamps a position to the range in
        // force.
        SetScrollRange(bar->handle, SB_CTL, minimum, maximum, TRUE);
    }
}

void setScrollPosition(Window& window, int id, int position) {
    if (Win32Control* bar = ofKind(window, id, ControlKind::horizontalScrollBar)) {
        SetScrollPos(bar->handle, SB_CTL, position, TRUE);
    }
}

int scrollPosition(Window& window, int id) {
    Win32Control* bar = ofKind(window, id, ControlKind::horizontalScrollBar);
    return bar == nullptr ? 0 : GetScrollPos(bar->handle, SB_CTL);
}

// ---------------------------------------------------------------- tree

TreeItem treeInsert(Window& window, int id, TreeItem parent, const std::string& label, bool hasChildren) {
    Win32Control* tree = ofKind(window, id, ControlKind::treeView);
    if (tree == nullptr) return kNoTreeItem;
    // A local copy that can be written to, since pszText is not const; it has to live until the
    // message returns.
    std::wstring text = win32::wide(label);
    TVINSERTSTRUCTW insert = {};
    // An item without a parent becomes a top-level one.
    insert.hParent = parent == kNoTreeItem ? TVI_ROOT : reinterpret_cast<HTREEITEM>(parent);
    insert.hInsertAfter = TVI_LAST;  // appended, never sorted
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = text.data();
    if (hasChildren) {
        insert.item.mask |= TVIF_CHILDREN;
        // Shows the expand button although no child exists yet, so the children can be inserted
        // later, when the item is opened.
        insert.item.cChildren = 1;
    }
    const LRESULT item = SendMessageW(tree->handle, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    return static_cast<TreeItem>(item);
}

void treeExpand(Window& window, int id, TreeItem item) {
    Win32Control* tree = ofKind(window, id, ControlKind::treeView);
    if (tree == nullptr || item == kNoTreeItem) return;
    SendMessageW(tree->handle, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(item));
}

TreeItem treeSelection(Window& window, int id) {
    Win32Control* tree = ofKind(window, id, ControlKind::treeView);
    if (tree == nullptr) return kNoTreeItem;
    return static_cast<TreeItem>(SendMessageW(tree->handle, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

void treeClear(Window& window, int id) {
    Win32Control* tree = ofKind(window, id, ControlKind::treeView);
    if (tree == nullptr) return;
    // Deleting the root removes every item, and TreeItem values handed out earlier are then no
    // longer valid.
    SendMessageW(tree->handle, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

// ---------------------------------------------------------------- timers, mouse and cursors

void setTimer(Window& window, int timer, int milliseconds) {
    // An ended dialog starts no new timers, while killTimer still works on it as long as its
    // window is set.
    if (window.ended || window.dialog == nullptr) return;
    // A timer of the same id is replaced.
    SetTimer(window.dialog, static_cast<UINT_PTR>(timer), static_cast<UINT>(milliseconds < 1 ? 1 : milliseconds),
             nullptr);
}

void killTimer(Window& window, int timer) {
    // The id must be the one given to setTimer; timers are told apart by window and id.
    if (window.dialog != nullptr) KillTimer(window.dialog, static_cast<UINT_PTR>(timer));
}

void captureMouse(Window& window) {
    // Mouse messages then reach the dialog even when the pointer leaves it, which a drag needs to
    // see its button released.
    if (window.dialog != nullptr) SetCapture(window.dialog);
}

void releaseMouse(Window& window) {
    (void)window;
    // Capture belongs to the thread, not to a window, so the dialog is not needed here.
    ReleaseCapture();
}

void setCursor(Window& window, Cursor cursor) {
    // The three cursors are the system's own, loaded once.
    static const HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    static const HCURSOR verticalResize = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZENS));
    static const HCURSOR move = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEALL));
    // The arrow is stored as null, which hands the choice back to the window class. The stored
    // cursor is what a picture's pop-up answers WM_SETCURSOR with.
    window.cursor = cursor == Cursor::verticalResize ? verticalResize : cursor == Cursor::move ? move : nullptr;
    // Applied at once as well, because the system sends no WM_SETCURSOR while the mouse is
    // captured.
    SetCursor(window.cursor != nullptr ? window.cursor : arrow);
}

}  // namespace varnol::dialog
