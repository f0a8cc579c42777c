// Inside the Win32 backend of the dialog layer: the running dialog and its
// controls, shared by the backend's files. Nothing outside platform/
// includes this.
//
// Every window is a wide-character window fed from the UTF-8 texts of the
// templates and the dialogs: Japanese captions and Korean names show
// whatever the system's ANSI code page is.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "gui/dialog.h"
#include "gui/dialog_shared.h"

namespace varnol {

namespace dialog {

// An OpenGL picture: an owned pop-up window kept over the picture control's
// rectangle, with its own device context and one rendering context.
struct GlPicture {
    HWND popup = nullptr;
    HDC deviceContext = nullptr;
    HGLRC renderingContext = nullptr;
};

struct Win32Control {
    const ControlTemplate* source = nullptr;
    HWND handle = nullptr;
    std::vector<std::string> items;  // drop-down lists: the items' texts, as shown
    int dropHeight = 0;              // drop-down lists: the opened list's height in pixels
    int reportedPick = -1;           // drop-down lists: the pick just reported, which a
                                     // second notification of the same pick repeats
    GlPicture gl;                    // picture controls with a context
};

}  // namespace dialog

class dialog::Window {
public:
    Window(const DialogTemplate& source, const Procedure& procedure) : source(source), procedure(procedure) {}

    Win32Control* find(int id) {
        const auto found = controls.find(id);
        return found == controls.end() ? nullptr : &found->second;
    }
    // Passes an event to the procedure; answers whether it was handled. An
    // unhandled close ends the dialog with kCloseResult.
    bool deliver(const Event& event);

    const DialogTemplate& source;
    Procedure procedure;
    HWND dialog = nullptr;
    std::map<int, Win32Control> controls;
    bool ended = false;
    HCURSOR cursor = nullptr;  // the cursor a drag asked for; null: the class's own
    std::map<LONG, HFONT> fonts;  // smaller fonts for captions that would not fit, by height
    // Resizable dialogs: the layout when shown, which is also the smallest.
    std::map<int, Rect> startRects;
    SIZE startClient = {0, 0};
    SIZE smallestWindow = {0, 0};
};

namespace dialog::win32 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD rather than
// losing the whole text.
std::wstring wide(const std::string& text);
std::string utf8(const std::wstring& text);
std::string utf8(const wchar_t* text);

// A caption, message or edit text with every line break as "\r\n", the
// form the system's controls break lines at.
std::wstring systemLines(const std::string& text);

// The window text of a control or window, as UTF-8.
std::string windowText(HWND window);

// The in-memory dialog template (DLGTEMPLATEEX with its items) built from
// one of the dialog templates, DWORD-aligned as the system wants it.
std::vector<WORD> buildDialogTemplate(const DialogTemplate& source, const std::wstring& fontName);
// The template's font when the system has it, else the first font installed
// here that holds Japanese (the layout was drawn with the template's font).
std::wstring dialogFontName(const DialogTemplate& source);

// The window that owns the dialogs: the console window of the run, found by
// its title and class, else the one the system names for this process; null
// without a console.
HWND consoleOwner();

// Filled by the dialog procedure once the controls exist; every caption is
// then fitted to its control.
void collectControls(Window& window);

// A caption wider than its control (the template was drawn with a narrower
// font than the one shown) gets a smaller font of the same face, so that it
// shows whole. Static texts, buttons and group boxes.
void fitCaption(Window& window, HWND control, const ControlTemplate& source);
void releaseFonts(Window& window);

// OpenGL pictures: keep their pop-ups over the controls when the dialog
// moves, shows or hides; and the pop-ups' window class.
void placeGlPictures(Window& window);
void destroyGlPictures(Window& window);
// The mouse message of a picture's pop-up, passed on as the dialog's own.
void deliverMouse(Window& window, UINT message, WPARAM wParam, POINT dialogPoint);
// A multi-line edit shows its vertical scroll bar only while its text has
// more lines than it can show: for one edit, and for every such edit.
void fitVerticalScrollBar(HWND edit);
void fitScrollBars(Window& window);

}  // namespace dialog::win32

}  // namespace varnol
