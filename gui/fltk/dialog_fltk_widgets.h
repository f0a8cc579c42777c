// The FLTK widgets behind the template's control kinds, each made to behave
// as the dialog layer promises (commands after clicks, plain radio buttons
// that the dialog checks itself, a scroll bar that reports line, page and
// thumb moves and leaves its position to the dialog, a picture with an
// OpenGL context).
#pragma once

#include <string>
#include <vector>

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Tree.H>

#include "gui/fltk/dialog_fltk.h"

namespace varnol::dialog {

// The dialog's own window: the close box and Escape become close events;
// mouse events that no control takes go to the procedure.
// A tree whose selection follows the keyboard focus, with a horizontal
// scroll bar of its own (Debian's toolkit is built without the tree's):
// it shows when an open item's label reaches past the view, and the items
// are drawn shifted by its position. A label that the right edge cuts is
// also shown whole in a tooltip while the mouse is over its row.
class KeyboardTree : public Fl_Tree {
public:
    KeyboardTree(int x, int y, int width, int height);
    int handle(int event) override;
    void draw() override;
    // The tooltip's text for the row under the mouse; empty when it has none.
    const std::string& wholeLabelTip() const { return tip_; }
    // Items were added, removed, opened or closed: the widest label is
    // measured again before the next drawing.
    void labelsChanged() { widestKnown_ = false; }
    // The horizontal scroll bar, shown only while a label is wider than the view.
    const Fl_Scrollbar& sidewaysBar() const { return *sideways_; }
    // How far the items are scrolled to the left, in pixels.
    int sidewaysOffset() const { return offset_; }

private:
    static void sidewaysMoved(Fl_Widget* bar, void* tree);
    void offerWholeLabel();
    void withdrawWholeLabel();
    // Where the widest open label ends, measured from the tree's inner left
    // edge as it is drawn unscrolled.
    int widestLabelEnd();
    // Learns where the drawn items' labels start; true when that changed.
    bool learnIndents(int drawnLeft);
    int barSize() const;
    std::string tip_;
    const Fl_Tree_Item* tipItem_ = nullptr;
    Fl_Scrollbar* sideways_ = nullptr;
    int offset_ = 0;
    bool widestKnown_ = false;
    int widest_ = 0;
    // The label's start of a drawn item at each depth, from the inner left edge.
    std::vector<int> labelStartAtDepth_;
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

}  // namespace varnol::dialog
