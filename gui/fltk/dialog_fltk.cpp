// The FLTK backend of the dialog layer: running a dialog and the calls on
// its controls.
#include "gui/fltk/dialog_fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Tree.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "gui/fltk/dialog_fltk_widgets.h"

namespace varnol::dialog {

// ---------------------------------------------------------------- events

void Window::deliver(const Event& event) {
    // Once the dialog has ended the procedure gets no more events, even those that FLTK still
    // raises while the window goes away.
    if (ended) return;
    const bool handled = procedure(*this, event);
    // The procedure may itself have called endDialog for this event; its result then stands. A
    // close it answers with true keeps the dialog open.
    if (!handled && event.kind == EventKind::close && !ended) end(kCloseResult);
}

void Window::deliverCommand(int id, Notification notification) {
    Event event;
    event.kind = EventKind::command;
    event.control = id;
    event.notification = notification;
    deliver(event);
}

void Window::deliverMouse(EventKind kind, int x, int y) {
    Event event;
    event.kind = kind;
    const int button = Fl::event_button();
    event.button = button == FL_MIDDLE_MOUSE ? MouseButton::middle
                   : button == FL_RIGHT_MOUSE ? MouseButton::right
                                              : MouseButton::left;
    // FLTK's event button describes a press or release, so a move must not carry the value left
    // from an earlier one.
    if (kind == EventKind::mouseMove) event.button = MouseButton::none;
    event.x = x;
    event.y = y;
    deliver(event);
}

void Window::deliverWheel(int x, int y, int stepsTowardsUser) {
    Event event;
    event.kind = EventKind::mouseWheel;
    event.x = x;
    event.y = y;
    // Event counts notches away from the user as positive, so two steps towards the user arrive as
    // -2.
    event.wheel = -stepsTowardsUser;
    deliver(event);
}

namespace {

void timerFired(void* data) {
    auto* timer = static_cast<TimerRecord*>(data);
    // Scheduled again before the event is delivered: the procedure may call killTimer or
    // endDialog, which must find this timeout to remove it. Afterwards the record may be gone, so
    // nothing below deliver may touch it.
    Fl::repeat_timeout(timer->seconds, timerFired, data);
    Event event;
    event.kind = EventKind::timer;
    event.timer = timer->id;
    timer->window->deliver(event);  // may kill this timer
}

void closeCallback(Fl_Widget*, void* data) {
    Event event;
    event.kind = EventKind::close;
    static_cast<Window*>(data)->deliver(event);
}

DialogUnits unitsOfFont() {
    fl_font(FL_HELVETICA, 13);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The average over the 52 letters gives the units: letters 312 pixels wide in all average 6,
    // so a horizontal unit is 1.5 pixels, and a font height of 13 makes a vertical unit 1.625.
    const double average = fl_width(kAlphabet) / 52.0;
    return DialogUnits{average / 4.0, fl_height() / 8.0};
}

}  // namespace

// Ends the dialog once: the first result is kept and later calls do nothing. It only hides the
// window, because it may run inside a callback of one of its widgets; runModal deletes the window
// after its loop has stopped.
void Window::end(int value) {
    if (ended) return;
    ended = true;
    result = value;
    // The timeouts hold raw pointers to the records, so they are removed from FLTK before clear()
    // frees the records.
    for (auto& [id, timer] : timers) Fl::remove_timeout(timerFired, timer.get());
    timers.clear();
    captured = false;
    if (window != nullptr) window->hide();
}

// ---------------------------------------------------------------- running

int runModal(const DialogTemplate& dialogTemplate, const Procedure& procedure) {
    std::string reason;
    if (!windowsAvailable(reason)) return kNotShown;
    prepareFltk();
    Window dialog(dialogTemplate, procedure);
    dialog.units = unitsOfFont();
    dialog.window = new DialogFlWindow(dialog, unitsToPixelsX(dialog.units, dialogTemplate.width),
                                       unitsToPixelsY(dialog.units, dialogTemplate.height));
    dialog.window->copy_label(dialogTemplate.caption);
    // Replaces FLTK's default callback, which hides the window at once, so that the procedure can
    // refuse a close.
    dialog.window->callback(closeCallback, &dialog);
    // Widgets created between begin() and end() become children of the window, which then owns and
    // deletes them.
    dialog.window->begin();
    buildControls(dialog);
    dialog.window->end();
    dialog.window->set_modal();
    dialog.window->show();
    Fl::flush();

    Event init;
    init.kind = EventKind::init;
    // Delivered after show(), so the procedure can already create an OpenGL context, which needs a
    // window on the screen. It may also end the dialog here; the resizing setup and the loop are
    // then skipped.
    dialog.deliver(init);
    // Measured after init because the procedure may have resized controls. These rectangles and
    // the window's size are the base from which growth is counted.
    if (isResizable(dialogTemplate) && !dialog.ended) {
        // The layout as the procedure left it is the smallest one.
        for (auto& [id, control] : dialog.controls) control.start = controlRect(dialog, id);
        dialog.startWidth = dialog.window->w();
        dialog.startHeight = dialog.window->h();
        dialog.window->resizable(dialog.window);
        // With no maximum given, only shrinking below the starting size is prevented.
        dialog.window->size_range(dialog.startWidth, dialog.startHeight);
    }
    while (!dialog.ended && dialog.window->shown()) Fl::wait();
    // The loop also stops when the window was hidden without end(); this gives such a dialog a
    // result and removes its timers.
    if (!dialog.ended) dialog.end(kCloseResult);

    // The picture windows go while the dialog window is still there, since glDeleteContext takes
    // them out of it. It sets only the control's gl pointer and leaves the map alone, so the loop
    // stays valid.
    for (auto& [id, control] : dialog.controls) {
        if (control.gl != nullptr) glDeleteContext(dialog, id);
    }
    dialog.window->hide();
    delete dialog.window;  // deletes the widgets
    // A multi-line edit detaches from its text buffer when it is destroyed, so the buffers are
    // freed only after the widgets.
    for (auto& [id, control] : dialog.controls) delete control.buffer;
    Fl::flush();
    return dialog.result;
}

void endDialog(Window& window, int result) { window.end(result); }

// ---------------------------------------------------------------- any control

void setText(Window& window, int id, const std::string& text) {
    FltkControl* control = window.find(id);
    if (control == nullptr) return;
    // The text is kept as given, with its own line breaks, for text() to return for controls other
    // than edits. For a drop-down list or a tree this is all that happens: the items and the
    // selection do not change.
    control->text = text;
    switch (control->source->kind) {
    case ControlKind::edit:
        // An edit has a buffer when it is multi-line, and the buffer breaks lines at "\n" alone.
        // Other edits are an Fl_Input, which holds its value itself.
        if (control->buffer != nullptr) {
            control->buffer->text(withNewlines(text).c_str());
        } else {
            static_cast<Fl_Input*>(control->widget)->value(text.c_str());
        }
        break;
    case ControlKind::dropDownList:
    case ControlKind::treeView:
        break;
    default:
        control->widget->copy_label(labelText(text).c_str());
        fitLabel(window, *control->widget, *control->source);
        control->widget->redraw_label();
        control->widget->redraw();
        break;
    }
}

std::string text(Window& window, int id) {
    FltkControl* control = window.find(id);
    if (control == nullptr) return std::string();
    // An edit is read from its widget because the user may have typed in it; other controls answer
    // with what setText stored.
    if (control->source->kind != ControlKind::edit) return control->text;
    if (control->buffer == nullptr) return static_cast<Fl_Input*>(control->widget)->value();
    char* contents = control->buffer->text();
    std::string result;
    for (const char* c = contents; *c != '\0'; ++c) {
        // Turns the buffer's line ends back into "\r\n", the reverse of setText: "a\nb" is
        // returned as "a\r\nb".
        if (*c == '\n') result.push_back('\r');
        result.push_back(*c);
    }
    // The buffer hands out a copy allocated with malloc, which the caller has to free.
    free(contents);
    return result;
}

void enable(Window& window, int id, bool enabled) {
    if (FltkControl* control = window.find(id)) {
        if (enabled) {
            control->widget->activate();
        } else {
            control->widget->deactivate();
        }
    }
}

bool isEnabled(Window& window, int id) {
    FltkControl* control = window.find(id);
    return control != nullptr && control->widget->active() != 0;
}

Rect controlRect(Window& window, int id) {
    FltkControl* control = window.find(id);
    if (control == nullptr) return Rect{};
    const Fl_Widget* w = control->widget;
    return Rect{w->x(), w->y(), w->w(), w->h()};
}

void resizeControl(Window& window, int id, int width, int height) {
    FltkControl* control = window.find(id);
    if (control == nullptr) return;
    Fl_Widget* w = control->widget;
    w->resize(w->x(), w->y(), width, height);
    // The OpenGL window is a separate widget lying over the picture's frame, so it has to follow
    // the frame's size.
    if (control->gl != nullptr) reinterpret_cast<Fl_Widget*>(control->gl)->resize(w->x(), w->y(), width, height);
    // The whole window is redrawn, as a control that shrinks uncovers the area behind it.
    window.window->redraw();
}

// ---------------------------------------------------------------- buttons

void setChecked(Window& window, int id, bool checked) {
    FltkControl* control = window.find(id);
    if (control != nullptr && control->source->kind == ControlKind::radioButton) {
        static_cast<Fl_Button*>(control->widget)->value(checked);
    }
}

bool isChecked(Window& window, int id) {
    FltkControl* control = window.find(id);
    return control != nullptr && control->source->kind == ControlKind::radioButton &&
           static_cast<Fl_Button*>(control->widget)->value() != 0;
}

void checkRadioButton(Window& window, int first, int last, int id) {
    for (auto& [controlId, control] : window.controls) {
        // Other kinds of control in the range are ignored by setChecked. With first 10, last 12
        // and id 11, the buttons 10 and 12 are cleared and 11 is checked; an id outside the range
        // clears them all.
        if (controlId >= first && controlId <= last) setChecked(window, controlId, controlId == id);
    }
}

void setPushed(Window& window, int id, bool pushed) {
    FltkControl* control = window.find(id);
    if (control == nullptr || control->source->kind == ControlKind::radioButton) return;
    // isPushed answers from this field and not from the widget, whose value FLTK changes while the
    // mouse presses it.
    control->pushed = pushed;
    static_cast<Fl_Button*>(control->widget)->value(pushed);
}

bool isPushed(Window& window, int id) {
    FltkControl* control = window.find(id);
    return control != nullptr && control->pushed;
}

// ---------------------------------------------------------------- drop-down lists

namespace {

// Takes null as well, so callers can pass the result of find() directly; a non-null answer also
// tells them that the control exists.
Fl_Choice* choiceOf(FltkControl* control) {
    if (control == nullptr || control->source->kind != ControlKind::dropDownList) return nullptr;
    return static_cast<Fl_Choice*>(control->widget);
}

// Rebuilds the menu from the items, keeping the selection's position.
void showItems(FltkControl& control, int selection) {
    auto* choice = static_cast<Fl_Choice*>(control.widget);
    choice->clear();
    for (const std::string& item : control.items) {
        // Menu paths split at "/", and "&", "_" and "\\" have meanings: escape them.
        std::string shown;
        for (const char c : labelText(item)) {
            // An item "a/b" is added as "a\/b" and shown as "a/b"; unescaped it would open a
            // submenu, and positions in the menu would no longer match those in items.
            if (c == '/' || c == '&' || c == '_' || c == '\\') shown.push_back('\\');
            shown.push_back(c);
        }
        choice->add(shown.c_str(), 0, nullptr, nullptr, 0);
    }
    // clear() dropped the selection, so it is set again; a position outside the items, such as -1,
    // leaves the list with nothing selected.
    if (selection >= 0 && selection < static_cast<int>(control.items.size())) {
        choice->value(selection);
    } else {
        choice->value(static_cast<const Fl_Menu_Item*>(nullptr));
    }
    choice->redraw();
}

}  // namespace

void comboClear(Window& window, int id) {
    FltkControl* control = window.find(id);
    if (choiceOf(control) == nullptr) return;
    control->items.clear();
    showItems(*control, -1);
}

int comboAdd(Window& window, int id, const std::string& text) {
    FltkControl* control = window.find(id);
    Fl_Choice* choice = choiceOf(control);
    if (choice == nullptr) return -1;
    // Read before showItems rebuilds the menu and loses it.
    int selection = choice->value();
    int position = static_cast<int>(control->items.size());
    if ((control->source->styles & style::sorted) != 0) position = sortedInsertPosition(control->items, text);
    control->items.insert(control->items.begin() + position, text);
    // Keeps the same item selected when the new one goes in before it. In a sorted list of "a" and
    // "c" with "c" selected at 1, adding "b" at 1 moves the selection to 2. With nothing selected,
    // -1 is below any position and stays; an unsorted list adds at the end, so nothing shifts.
    if (selection >= position) ++selection;
    showItems(*control, selection);
    return position;
}

int comboCount(Window& window, int id) {
    FltkControl* control = window.find(id);
    return choiceOf(control) == nullptr ? 0 : static_cast<int>(control->items.size());
}

void comboSelect(Window& window, int id, int index) {
    FltkControl* control = window.find(id);
    Fl_Choice* choice = choiceOf(control);
    if (choice == nullptr) return;
    // An index outside the items clears the selection. FLTK runs no callback for a value set by
    // the program, so the procedure gets no selectionChanged for it.
    if (index >= 0 && index < static_cast<int>(control->items.size())) {
        choice->value(index);
    } else {
        choice->value(static_cast<const Fl_Menu_Item*>(nullptr));
    }
    choice->redraw();
}

int comboSelection(Window& window, int id) {
    Fl_Choice* choice = choiceOf(window.find(id));
    return choice == nullptr ? -1 : choice->value();
}

std::string comboItemText(Window& window, int id, int index) {
    FltkControl* control = window.find(id);
    if (choiceOf(control) == nullptr || index < 0 || index >= static_cast<int>(control->items.size())) return {};
    return control->items[index];
}

// With nothing selected the index is -1, which comboItemText answers with an empty text.
std::string comboText(Window& window, int id) { return comboItemText(window, id, comboSelection(window, id)); }

int comboDropHeight(Window& window, int id) {
    FltkControl* control = window.find(id);
    return choiceOf(control) == nullptr ? 0 : control->dropHeight;
}

void setComboDropHeight(Window& window, int id, int height) {
    FltkControl* control = window.find(id);
    if (choiceOf(control) != nullptr) control->dropHeight = height;  // FLTK sizes its own list
}

// ---------------------------------------------------------------- scroll bar

namespace {

ReportingScrollbar* scrollbarOf(Window& window, int id) {
    FltkControl* control = window.find(id);
    if (control == nullptr || control->source->kind != ControlKind::horizontalScrollBar) return nullptr;
    return static_cast<ReportingScrollbar*>(control->widget);
}

}  // namespace

void setScrollRange(Window& window, int id, int minimum, int maximum) {
    if (ReportingScrollbar* bar = scrollbarOf(window, id)) {
        // The bar holds the range and the position as its own fields, and scrollPosition reads the
        // position back from there. Both setters store first and call show() after.
        bar->minimum = minimum;
        bar->maximum = maximum;
        bar->show();
    }
}

void setScrollPosition(Window& window, int id, int position) {
    if (ReportingScrollbar* bar = scrollbarOf(window, id)) {
        bar->position = position;
        bar->show();
    }
}

int scrollPosition(Window& window, int id) {
    ReportingScrollbar* bar = scrollbarOf(window, id);
    return bar == nullptr ? 0 : bar->position;
}

// ---------------------------------------------------------------- tree

namespace {

KeyboardTree* treeOf(Window& window, int id) {
    FltkControl* control = window.find(id);
    if (control == nullptr || control->source->kind != ControlKind::treeView) return nullptr;
    return static_cast<KeyboardTree*>(control->widget);
}

}  // namespace

TreeItem treeInsert(Window& window, int id, TreeItem parent, const std::string& label, bool hasChildren) {
    (void)hasChildren;  // FLTK shows the expand button once a child exists
    KeyboardTree* tree = treeOf(window, id);
    if (tree == nullptr) return kNoTreeItem;
    // The tree's root stands for the top level and is never handed out here as a parent. Adding to
    // an item, unlike adding by path, takes the label whole, so a "/" in it makes no extra level.
    Fl_Tree_Item* parentItem = parent == kNoTreeItem ? tree->root() : reinterpret_cast<Fl_Tree_Item*>(parent);
    Fl_Tree_Item* item = tree->add(parentItem, label.c_str());
    if (item == nullptr) return kNoTreeItem;
    item->close();  // items start collapsed, as the system's do
    tree->labelsChanged();
    // The handle is the item's address, so it is valid until the item is deleted, as treeClear
    // does. A null pointer reads as kNoTreeItem.
    return reinterpret_cast<TreeItem>(item);
}

void treeExpand(Window& window, int id, TreeItem item) {
    KeyboardTree* tree = treeOf(window, id);
    if (tree == nullptr || item == kNoTreeItem) return;
    reinterpret_cast<Fl_Tree_Item*>(item)->open();
    tree->labelsChanged();
    tree->redraw();
}

TreeItem treeSelection(Window& window, int id) {
    KeyboardTree* tree = treeOf(window, id);
    return tree == nullptr ? kNoTreeItem : reinterpret_cast<TreeItem>(tree->first_selected_item());
}

void treeClear(Window& window, int id) {
    KeyboardTree* tree = treeOf(window, id);
    if (tree == nullptr) return;
    // Only the children go; the root stays, as treeInsert needs it for new top-level items.
    tree->clear_children(tree->root());
    tree->labelsChanged();
    tree->redraw();
}

// ---------------------------------------------------------------- timers and mouse

void setTimer(Window& window, int timer, int milliseconds) {
    // end() has already removed the timers, so one added now would still be pending after runModal
    // has returned and would point to a Window that is gone.
    if (window.ended) return;
    // Storing the new record below frees an old one with the same id, so the old timeout has to be
    // removed first.
    killTimer(window, timer);
    // FLTK counts in seconds: 50 ms becomes 0.05. Zero or less is raised to 1 ms, since a timer
    // that repeats without delay would leave the loop no rest.
    auto record = std::make_unique<TimerRecord>(TimerRecord{&window, timer, std::max(1, milliseconds) / 1000.0});
    Fl::add_timeout(record->seconds, timerFired, record.get());
    window.timers[timer] = std::move(record);
}

void killTimer(Window& window, int timer) {
    const auto found = window.timers.find(timer);
    if (found == window.timers.end()) return;
    // The pair of callback and record address picks out this one timer; the record is freed only
    // after FLTK has let go of it.
    Fl::remove_timeout(timerFired, found->second.get());
    window.timers.erase(found);
}

void captureMouse(Window& window) { window.captured = true; }
void releaseMouse(Window& window) { window.captured = false; }

void setCursor(Window& window, Cursor cursor) {
    const Fl_Cursor shape = cursor == Cursor::verticalResize ? FL_CURSOR_NS
                            : cursor == Cursor::move         ? FL_CURSOR_MOVE
                                                             : FL_CURSOR_DEFAULT;
    window.window->cursor(shape);
    for (auto& [id, control] : window.controls) {
        // An OpenGL picture is a window of its own with its own cursor, so the shape is set there
        // too.
        if (control.gl != nullptr) reinterpret_cast<Fl_Window*>(control.gl)->cursor(shape);
    }
}

// ---------------------------------------------------------------- OpenGL picture

bool glCreateContext(Window& window, int id) {
    FltkControl* control = window.find(id);
    if (control == nullptr || control->source->kind != ControlKind::picture) return false;
    if (!Fl_Gl_Window::can_do(FL_RGB8 | FL_DOUBLE | FL_DEPTH)) return false;
    // A second call for the same picture replaces its window and context instead of leaving two.
    if (control->gl != nullptr) glDeleteContext(window, id);
    const Fl_Widget* w = control->widget;
    // Makes the new window a child of the dialog, placed exactly over the picture's frame.
    window.window->begin();
    control->gl = new PictureGlWindow(window, id, w->x(), w->y(), w->w(), w->h());
    window.window->end();
    control->gl->show();
    // FLTK creates the context on the first make_current, which needs a shown window; only then
    // can context() tell whether it worked. If it did not, the window stays in control->gl until
    // the next call or the end of runModal deletes it.
    control->gl->make_current();
    return control->gl->context() != nullptr;
}

bool glMakeCurrent(Window& window, int id) {
    FltkControl* control = window.find(id);
    // A window that is not shown has nothing to draw on, so the caller is told to skip drawing.
    if (control == nullptr || control->gl == nullptr || !control->gl->shown()) return false;
    control->gl->make_current();
    return true;
}

void glSwapBuffers(Window& window, int id) {
    FltkControl* control = window.find(id);
    // Inside the picture's own drawing FLTK swaps when the drawing is done.
    if (control != nullptr && control->gl != nullptr && !window.painting) control->gl->swap_buffers();
}

void glReleaseCurrent(Window&, int) {}

void glDeleteContext(Window& window, int id) {
    FltkControl* control = window.find(id);
    if (control == nullptr || control->gl == nullptr) return;
    control->gl->hide();
    // Taken out of its parent before the delete, and the pointer is cleared after it, so that a
    // second call does nothing and the other calls see that the picture has no context.
    window.window->remove(control->gl);
    delete control->gl;
    control->gl = nullptr;
}

}  // namespace varnol::dialog
