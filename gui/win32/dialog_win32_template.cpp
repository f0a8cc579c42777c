// In-memory dialog templates: the dialogs' template tables written out in the
// system's extended dialog template form (DLGTEMPLATEEX and its
// DLGITEMTEMPLATEEX items), so that the Win32 windows and every other
// backend come from the same source.
#include <algorithm>

#include <windows.h>
#include <commctrl.h>

#include "gui/win32/dialog_win32.h"

namespace varnol::dialog::win32 {

namespace {

// The predefined control classes, by their atoms.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kScrollBarClass = 0x0084;
constexpr WORD kComboBoxClass = 0x0085;

class TemplateWriter {
public:
    void word(WORD value) { words_.push_back(value); }
    void dword(DWORD value) {
        word(LOWORD(value));
        word(HIWORD(value));
    }
    void text(const std::wstring& value) {
        for (const wchar_t c : value) word(static_cast<WORD>(c));
        word(0);
    }
    void atom(WORD value) {
        word(0xFFFF);
        word(value);
    }
    void alignToDword() {
        if (words_.size() % 2 != 0) word(0);
    }
    std::vector<WORD> take() { return std::move(words_); }

private:
    std::vector<WORD> words_;
};

DWORD commonStyles(uint32_t styles) {
    DWORD result = WS_CHILD | WS_VISIBLE;
    if ((styles & style::tabStop) != 0) result |= WS_TABSTOP;
    if ((styles & style::group) != 0) result |= WS_GROUP;
    if ((styles & style::border) != 0) result |= WS_BORDER;
    return result;
}

DWORD editStyles(uint32_t styles) {
    DWORD result = ES_LEFT;
    if ((styles & style::multiLine) != 0) result |= ES_MULTILINE;
    if ((styles & style::wantReturn) != 0) result |= ES_WANTRETURN;
    if ((styles & style::autoHorizontalScroll) != 0) result |= ES_AUTOHSCROLL;
    if ((styles & style::horizontalScroll) != 0) result |= WS_HSCROLL;
    if ((styles & style::verticalScroll) != 0) result |= WS_VSCROLL | ES_AUTOVSCROLL;
    return result;
}

DWORD treeStyles(uint32_t styles) {
    // The selection stays visible while a button has the focus.
    DWORD result = TVS_SHOWSELALWAYS;
    if ((styles & style::hasButtons) != 0) result |= TVS_HASBUTTONS;
    if ((styles & style::hasLines) != 0) result |= TVS_HASLINES;
    if ((styles & style::linesAtRoot) != 0) result |= TVS_LINESATROOT;
    if ((styles & style::editLabels) != 0) result |= TVS_EDITLABELS;
    return result;
}

// The control's class and its own styles.
void writeClass(TemplateWriter& out, const ControlTemplate& control, DWORD& styles) {
    const uint32_t s = control.styles;
    switch (control.kind) {
    case ControlKind::pushButton:
    case ControlKind::defaultPushButton:
        styles |= control.kind == ControlKind::defaultPushButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if ((s & style::multiLine) != 0) styles |= BS_MULTILINE;
        out.atom(kButtonClass);
        return;
    case ControlKind::radioButton:
        // Plain radio buttons keep their state on a click: the dialog checks them.
        styles |= (s & style::automatic) != 0 ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON;
        out.atom(kButtonClass);
        return;
    case ControlKind::groupBox:
        styles |= BS_GROUPBOX;
        out.atom(kButtonClass);
        return;
    case ControlKind::staticText:
        styles |= SS_LEFT;
        out.atom(kStaticClass);
        return;
    case ControlKind::picture:
        styles |= SS_BLACKFRAME;
        out.atom(kStaticClass);
        return;
    case ControlKind::edit:
        styles |= editStyles(s);
        out.atom(kEditClass);
        return;
    case ControlKind::dropDownList:
        // Sorted lists are kept in order by the backend itself, the same
        // order on every system (see sortedInsertPosition).
        styles |= CBS_DROPDOWNLIST;
        if ((s & style::verticalScroll) != 0) styles |= WS_VSCROLL;
        out.atom(kComboBoxClass);
        return;
    case ControlKind::treeView:
        styles |= treeStyles(s);
        out.text(WC_TREEVIEWW);
        return;
    case ControlKind::horizontalScrollBar:
        styles |= SBS_HORZ;
        out.atom(kScrollBarClass);
        return;
    }
    out.atom(kStaticClass);
}

int CALLBACK noteFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool fontInstalled(HDC screen, const std::wstring& name) {
    if (name.empty() || name.size() >= LF_FACESIZE) return false;
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    name.copy(wanted.lfFaceName, name.size());
    bool found = false;
    EnumFontFamiliesExW(screen, &wanted, noteFont, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

}  // namespace

std::wstring dialogFontName(const DialogTemplate& source) {
    const std::wstring own = wide(source.fontName);
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return own;
    std::wstring chosen = own;
    if (!fontInstalled(screen, own)) {
        // Fonts with Japanese (and, through the system's font linking or on
        // their own, Hangul) that other systems have in place of the
        // template's.
        for (const wchar_t* candidate :
             {L"MS UI Gothic", L"Meiryo UI", L"Yu Gothic UI", L"Meiryo", L"Noto Sans CJK JP", L"Source Han Sans JP"}) {
            if (fontInstalled(screen, candidate)) {
                chosen = candidate;
                break;
            }
        }
    }
    ReleaseDC(nullptr, screen);
    return chosen;
}

std::vector<WORD> buildDialogTemplate(const DialogTemplate& source, const std::wstring& fontName) {
    TemplateWriter out;
    out.word(1);       // dlgVer
    out.word(0xFFFF);  // signature: the extended form
    out.dword(0);      // helpID
    out.dword(0);      // exStyle
    // A dialog whose controls take the room it grows by has a sizing frame.
    const DWORD frame = isResizable(source) ? WS_THICKFRAME | WS_MAXIMIZEBOX : DS_MODALFRAME;
    out.dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | frame | DS_SETFONT | DS_CENTER);
    out.word(static_cast<WORD>(source.controls.size()));
    out.word(0);  // x, y: centred
    out.word(0);
    out.word(static_cast<WORD>(source.width));
    out.word(static_cast<WORD>(source.height));
    out.word(0);  // no menu
    out.word(0);  // the system's dialog class
    out.text(wide(source.caption));
    out.word(static_cast<WORD>(source.fontPoints));
    out.word(FW_NORMAL);
    out.word(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, charset
    out.text(fontName);

    bool afterRadioButton = false;
    for (const ControlTemplate& control : source.controls) {
        out.alignToDword();
        DWORD styles = commonStyles(control.styles);
        // A group of radio buttons ends where another kind of control starts
        // a group of its own (arrow keys and automatic buttons stop there).
        const bool radio = control.kind == ControlKind::radioButton;
        if (afterRadioButton && !radio) styles |= WS_GROUP;
        afterRadioButton = radio;
        TemplateWriter classPart;
        writeClass(classPart, control, styles);
        out.dword(0);  // helpID
        out.dword(0);  // exStyle
        out.dword(styles);
        out.word(static_cast<WORD>(control.x));
        out.word(static_cast<WORD>(control.y));
        out.word(static_cast<WORD>(control.width));
        out.word(static_cast<WORD>(control.height));
        // Controls the dialog never addresses get the system's "no id".
        out.dword(control.id < 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(control.id));
        for (const WORD w : classPart.take()) out.word(w);
        out.text(systemLines(control.text));
        out.word(0);  // no creation data
    }
    return out.take();
}

}  // namespace varnol::dialog::win32

namespace varnol::dialog::win32 {

namespace {

// The room a control leaves for its caption, in pixels.
int captionRoom(HWND control, const ControlTemplate& source) {
    RECT rect;
    GetClientRect(control, &rect);
    const int width = rect.right - rect.left;
    switch (source.kind) {
    case ControlKind::staticText: return width;
    case ControlKind::pushButton:
    case ControlKind::defaultPushButton: return width - 2 * GetSystemMetrics(SM_CXEDGE) - 4;
    case ControlKind::radioButton: return width - GetSystemMetrics(SM_CXMENUCHECK) - 4;
    case ControlKind::groupBox: return width - 12;
    default: return -1;  // not fitted
    }
}

// The width of the caption's widest line in the font.
int captionWidth(HDC context, HFONT font, const std::wstring& caption) {
    HGDIOBJ previous = SelectObject(context, font);
    int widest = 0;
    size_t start = 0;
    while (start <= caption.size()) {
        size_t end = caption.find(L'\n', start);
        if (end == std::wstring::npos) end = caption.size();
        size_t length = end - start;
        if (length > 0 && caption[start + length - 1] == L'\r') --length;
        SIZE size = {};
        if (length > 0) GetTextExtentPoint32W(context, caption.data() + start, static_cast<int>(length), &size);
        if (size.cx > widest) widest = size.cx;
        start = end + 1;
    }
    SelectObject(context, previous);
    return widest;
}

}  // namespace

void fitCaption(Window& window, HWND control, const ControlTemplate& source) {
    int room = captionRoom(control, source);
    if (room <= 0) return;
    const std::wstring caption = wide(windowText(control));
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(window.dialog, WM_GETFONT, 0, 0));
    LOGFONTW face = {};
    if (caption.empty() || dialogFont == nullptr || GetObjectW(dialogFont, sizeof face, &face) == 0) return;
    HDC context = GetDC(control);
    if (context == nullptr) return;
    if (source.kind == ControlKind::staticText) {
        // A static text first grows to the right into the free room beside
        // it, as far as its caption needs (captions in another language are
        // longer than the layout's).
        RECT own = {0, 0, source.width, source.height};
        RECT most = {0, 0, staticTextRoom(window.source, source), source.height};
        MapDialogRect(window.dialog, &own);
        MapDialogRect(window.dialog, &most);
        const int needed = captionWidth(context, dialogFont, caption) + 2;
        const int width = std::clamp(needed, static_cast<int>(own.right), static_cast<int>(most.right));
        RECT now;
        GetClientRect(control, &now);
        if (width != now.right) {
            SetWindowPos(control, nullptr, 0, 0, width, now.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        room = width;
    }
    HFONT chosen = dialogFont;
    const LONG fullHeight = face.lfHeight;
    // Down to two thirds of the dialog's font, one step at a time.
    for (int step = 0; step <= 6 && captionWidth(context, chosen, caption) > room; ++step) {
        face.lfHeight = fullHeight * (18 - step - 1) / 18;
        HFONT& smaller = window.fonts[face.lfHeight];
        if (smaller == nullptr) smaller = CreateFontIndirectW(&face);
        if (smaller == nullptr) break;
        chosen = smaller;
    }
    ReleaseDC(control, context);
    const HFONT current = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (chosen != current) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
}

void releaseFonts(Window& window) {
    for (const auto& [height, font] : window.fonts) {
        if (font != nullptr) DeleteObject(font);
    }
    window.fonts.clear();
}

}  // namespace varnol::dialog::win32
