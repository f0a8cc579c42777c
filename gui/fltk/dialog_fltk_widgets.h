// The FLTK widgets behind the template's control kinds, each made to behave
// as the dialog layer promises (commands after clicks, plain radio buttons
// that the dialog checks itself, a scroll bar that reports line, page and
// thumb moves and leaves its position to the dialog, a picture with an
// OpenGL context).
#pragma once

#include <string>

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Tree.H>

#include "gui/fltk/dialog_fltk.h"

namespace dialog {

// The dialog's own window: the close box and Escape become close events;
// mouse events that no control takes go to the procedure.
// A tree whose selection follows the keyboard focus. The toolkit's tree has
// no horizontal scroll bar: a label that its right edge cuts is shown whole
// in a tooltip while the mouse is over its row.
class KeyboardTree : public Fl_Tree {
public:
    KeyboardTree(int x, int y, int width, int height) : Fl_Tree(x, y, width, height) {}
    int handle(int event) override;
    // The tooltip's text for the row under the mouse; empty when it has none.
    const std::string& wholeLabelTip() const { return tip_; }

private:
    void offerWholeLabel();
    void withdrawWholeLabel();
    std::string tip_;
    const Fl_Tree_Item* tipItem_ = nullptr;
};

class DialogFlWindow : public Fl_Double_Window {
public:
    DialogFlWindow(Window& owner, int width, int height);
    int handle(int event) override;
    // Lays the controls out by their anchors (see style::stretchWidth ...).
    void resize(int x, int y, int width, int height) override;

private:
    Window& owner_;
    bool mouseDown_ = false;
};

// A horizontal scroll bar in the manner of the system's: a click on an arrow
// is a line step, on the trough a page step, a drag of the thumb tracks; the
// position changes only when the dialog sets it.
class ReportingScrollbar : public Fl_Scrollbar {
public:
    ReportingScrollbar(Window& owner, int id, int x, int y, int width, int height);
    int handle(int event) override;

    int minimum = 0;
    int maximum = 100;
    int position = 0;
    void show();  // draws the dialog's range and position

private:
    void report(ScrollCode code, int thumbPosition = 0);
    static void repeat(void* data);
    int positionAt(int mouseX) const;

    Window& owner_;
    int id_;
    ScrollCode held_ = ScrollCode::endScroll;
    bool dragging_ = false;
    int trackPosition_ = 0;
};

// The OpenGL surface over a picture control.
class PictureGlWindow : public Fl_Gl_Window {
public:
    PictureGlWindow(Window& owner, int id, int x, int y, int width, int height);
    void draw() override;
    int handle(int event) override;

private:
    Window& owner_;
    int id_;
};

// Makes a caption set later fit its control as the template's captions do.
void fitLabel(Window& dialog, Fl_Widget& widget, const ControlTemplate& control);

// Creates the widgets of every control of the template inside the window
// that is being built.
void buildControls(Window& dialog);

}  // namespace dialog
