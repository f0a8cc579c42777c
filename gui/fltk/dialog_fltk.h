// Inside the FLTK backend of the dialog layer: the running dialog and its
// controls, shared by the backend's files. Nothing outside platform/
// includes this.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/dialog.h"
#include "gui/dialog_shared.h"

class Fl_Gl_Window;
class Fl_Text_Buffer;

namespace varnol {

namespace dialog {

class PictureGlWindow;

struct FltkControl {
    const ControlTemplate* source = nullptr;
    Fl_Widget* widget = nullptr;
    std::string text;                // the caption as the dialog set it
    bool pushed = false;             // push buttons
    bool checkedBeforeClick = false; // plain radio buttons keep their state on a click
    std::vector<std::string> items;  // drop-down lists: the items' texts
    int dropHeight = 0;
    Fl_Text_Buffer* buffer = nullptr;  // multi-line edits
    PictureGlWindow* gl = nullptr;     // picture controls with a context
    Rect start;                        // where it stood when the dialog was shown (resizable dialogs)
};

struct TimerRecord {
    Window* window;
    int id;
    double seconds;
};

class DialogFlWindow;

}  // namespace dialog

class dialog::Window {
public:
    Window(const DialogTemplate& source, const Procedure& procedure) : source(source), procedure(procedure) {}

    FltkControl* find(int id) {
        const auto found = controls.find(id);
        return found == controls.end() ? nullptr : &found->second;
    }
    void deliver(const Event& event);
    void deliverCommand(int id, Notification notification);
    void deliverMouse(EventKind kind, int x, int y);
    // FLTK counts wheel steps towards the user as positive.
    void deliverWheel(int x, int y, int stepsTowardsUser);
    void end(int value);

    const DialogTemplate& source;
    Procedure procedure;
    DialogUnits units;
    DialogFlWindow* window = nullptr;
    std::map<int, FltkControl> controls;
    std::map<int, std::unique_ptr<TimerRecord>> timers;
    // The user data of the widgets' callbacks: this window and a control id.
    std::vector<std::unique_ptr<std::pair<Window*, int>>> callbackData;
    bool ended = false;
    int result = 0;
    bool captured = false;
    bool painting = false;  // inside a picture's draw: FLTK swaps the buffers itself
    int startWidth = 0, startHeight = 0;  // the window's size when shown (resizable dialogs)
};

namespace dialog {

// The font every window uses: it holds Japanese and Hangul.
void prepareFltk();
// The UTF-8 text as an FLTK label: "\r" line breaks, "@" shown as itself.
std::string labelText(const std::string& text);

}  // namespace dialog

}  // namespace varnol
