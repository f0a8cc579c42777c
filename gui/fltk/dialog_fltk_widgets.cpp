#include "gui/fltk/dialog_fltk_widgets.h"

#include "gui/dialog_shared.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Tree.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstring>

namespace varnol::dialog {

namespace {

constexpr int kFontSize = 13;
// Repeats of a held scroll bar arrow or trough, as the system's do.
constexpr double kFirstRepeat = 0.4;
constexpr double kNextRepeat = 0.06;

using CallbackData = std::pair<Window*, int>;

// Buttons: a click is a command. Radio buttons: automatic ones check
// themselves and clear their group; plain ones keep their state (the dialog
// checks them).
void buttonCallback(Fl_Widget*, void* data) {
    const auto* callback = static_cast<CallbackData*>(data);
    Window& owner = *callback->first;
    const int id = callback->second;
    FltkControl* control = owner.find(id);
    if (control == nullptr) return;
    auto* button = static_cast<Fl_Button*>(control->widget);
    if (control->source->kind == ControlKind::radioButton) {
        if ((control->source->styles & style::automatic) != 0) {
            for (const int member : radioGroupOf(owner.source, id)) {
                if (FltkControl* other = owner.find(member)) static_cast<Fl_Button*>(other->widget)->value(member == id);
            }
        } else {
            button->value(control->checkedBeforeClick);
        }
    } else {
        button->value(control->pushed);  // a click does not change the pushed look
    }
    owner.deliverCommand(id, Notification::clicked);
}

void choiceCallback(Fl_Widget*, void* data) {
    const auto* callback = static_cast<CallbackData*>(data);
    callback->first->deliverCommand(callback->second, Notification::selectionChanged);
}

// An edit with style::notifyChange: every change of its text is a command.
void editCallback(Fl_Widget*, void* data) {
    const auto* callback = static_cast<CallbackData*>(data);
    callback->first->deliverCommand(callback->second, Notification::editChanged);
}

void treeCallback(Fl_Widget* widget, void* data) {
    const auto* callback = static_cast<CallbackData*>(data);
    auto* tree = static_cast<Fl_Tree*>(widget);
    if (tree->callback_reason() != FL_TREE_REASON_SELECTED) return;
    Event event;
    event.kind = EventKind::notify;
    event.control = callback->second;
    event.notification = Notification::treeSelectionChanged;
    event.item = reinterpret_cast<TreeItem>(tree->callback_item());
    callback->first->deliver(event);
}

// The user data of a control's callback, kept by the window.
void* callbackFor(Window& owner, int id) {
    owner.callbackData.push_back(std::make_unique<CallbackData>(&owner, id));
    return owner.callbackData.back().get();
}

// A push or radio button that remembers a radio button's state before the click.
class DialogButton : public Fl_Button {
public:
    DialogButton(Window& owner, int id, int x, int y, int w, int h) : Fl_Button(x, y, w, h), owner_(owner), id_(id) {}
    int handle(int event) override {
        if (event == FL_PUSH) {
            if (FltkControl* control = owner_.find(id_)) control->checkedBeforeClick = value() != 0;
        }
        return Fl_Button::handle(event);
    }

private:
    Window& owner_;
    int id_;
};

class DialogRadioButton : public Fl_Round_Button {
public:
    DialogRadioButton(Window& owner, int id, int x, int y, int w, int h)
        : Fl_Round_Button(x, y, w, h), owner_(owner), id_(id) {}
    int handle(int event) override {
        if (event == FL_PUSH) {
            if (FltkControl* control = owner_.find(id_)) control->checkedBeforeClick = value() != 0;
        }
        return Fl_Round_Button::handle(event);
    }

private:
    Window& owner_;
    int id_;
};

// A drop-down list that tells the dialog before its list opens.
class DialogChoice : public Fl_Choice {
public:
    DialogChoice(Window& owner, int id, int x, int y, int w, int h) : Fl_Choice(x, y, w, h), owner_(owner), id_(id) {}
    int handle(int event) override {
        if (event == FL_PUSH && active()) owner_.deliverCommand(id_, Notification::dropDown);
        return Fl_Choice::handle(event);
    }

private:
    Window& owner_;
    int id_;
};

}  // namespace

// Shrinks a caption's font until it fits its control (fonts differ in width
// from the one the templates were laid out with). A static text first grows
// to the right into the free room beside it, as far as its caption needs
// (captions in another language are longer than the layout's).
void fitLabel(Window& dialog, Fl_Widget& widget, const ControlTemplate& control) {
    if (widget.label() == nullptr) return;
    if (control.kind == ControlKind::staticText) {
        const int own = std::max(1, unitsToPixelsX(dialog.units, control.width));
        const int most = unitsToPixelsX(dialog.units, staticTextRoom(dialog.source, control));
        fl_font(widget.labelfont(), kFontSize);
        int needed = 0, height = 0;
        fl_measure(widget.label(), needed, height, 0);
        widget.size(std::clamp(needed + 6, own, most), widget.h());
    }
    int room = widget.w() - 6;  // FLTK insets a label by 3 pixels a side
    if (control.kind == ControlKind::radioButton) room = widget.w() - widget.h() - 4;
    if (control.kind != ControlKind::pushButton && control.kind != ControlKind::defaultPushButton &&
        control.kind != ControlKind::radioButton && control.kind != ControlKind::staticText) {
        return;
    }
    // A one-character static text shrinks a little at most: one that would
    // need more (a caption laid out for a narrower font) reads better whole
    // and at full size, running a little past its control, than shrunk to a
    // speck. Longer texts shrink as buttons do, so the control beside them
    // does not cover their end.
    const bool oneCharacter = fl_utf_nb_char(reinterpret_cast<const unsigned char*>(widget.label()),
                                             static_cast<int>(std::strlen(widget.label()))) <= 1;
    const int smallest = control.kind == ControlKind::staticText && oneCharacter ? kFontSize - 2 : 9;
    for (int size = kFontSize; size >= smallest; --size) {
        widget.labelsize(size);
        fl_font(widget.labelfont(), size);
        int width = 0, height = 0;
        fl_measure(widget.label(), width, height, 0);
        if (width <= room) return;
    }
    if (control.kind == ControlKind::staticText) {
        widget.labelsize(kFontSize);
        widget.align(widget.align() & ~(FL_ALIGN_CLIP | FL_ALIGN_WRAP));
    }
}

namespace {

Fl_Widget* makeWidget(Window& dialog, const ControlTemplate& control, FltkControl& state) {
    const DialogUnits& u = dialog.units;
    const int x = unitsToPixelsX(u, control.x);
    const int y = unitsToPixelsY(u, control.y);
    const int w = std::max(1, unitsToPixelsX(u, control.width));
    int h = std::max(1, unitsToPixelsY(u, control.height));
    switch (control.kind) {
    case ControlKind::pushButton:
    case ControlKind::defaultPushButton: {
        auto* button = new DialogButton(dialog, control.id, x, y, w, h);
        // A button held in its pushed state (the animation's run and stop
        // pair) shows it: sunken and darker than its neighbours.
        button->down_box(FL_DOWN_BOX);
        button->selection_color(fl_darker(FL_BACKGROUND_COLOR));
        if (control.kind == ControlKind::defaultPushButton) button->shortcut(FL_Enter);
        button->callback(buttonCallback, callbackFor(dialog, control.id));
        return button;
    }
    case ControlKind::radioButton: {
        auto* button = new DialogRadioButton(dialog, control.id, x, y, w, h);
        button->type(FL_TOGGLE_BUTTON);
        button->callback(buttonCallback, callbackFor(dialog, control.id));
        return button;
    }
    case ControlKind::groupBox: {
        auto* box = new Fl_Box(FL_ENGRAVED_FRAME, x, y + kFontSize / 2, w, h - kFontSize / 2, nullptr);
        box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
        return box;
    }
    case ControlKind::staticText: {
        auto* box = new Fl_Box(FL_NO_BOX, x, y, w, h, nullptr);
        box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
        return box;
    }
    case ControlKind::picture:
        return new Fl_Box(FL_BORDER_FRAME, x, y, w, h, nullptr);
    case ControlKind::edit: {
        if ((control.styles & style::multiLine) != 0) {
            auto* editor = new Fl_Text_Editor(x, y, w, h);
            state.buffer = new Fl_Text_Buffer();
            editor->buffer(state.buffer);
            editor->textfont(FL_HELVETICA);
            editor->textsize(kFontSize);
            // Without a horizontal scroll bar the lines wrap at the edge.
            if ((control.styles & style::horizontalScroll) == 0) editor->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
            return editor;
        }
        auto* input = new Fl_Input(x, y, w, h);
        input->textfont(FL_HELVETICA);
        input->textsize(kFontSize);
        if ((control.styles & style::notifyChange) != 0) {
            input->callback(editCallback, callbackFor(dialog, control.id));
            input->when(FL_WHEN_CHANGED);
        }
        return input;
    }
    case ControlKind::dropDownList: {
        // The template's height is the opened list's; the closed control
        // is one line high.
        state.dropHeight = h;
        h = std::min(h, std::max(unitsToPixelsY(u, 12), kFontSize + 8));
        auto* choice = new DialogChoice(dialog, control.id, x, y, w, h);
        choice->textfont(FL_HELVETICA);
        choice->textsize(kFontSize);
        choice->callback(choiceCallback, callbackFor(dialog, control.id));
        // Picking the item that is already selected is a pick too, as the
        // system's drop-down lists report it.
        choice->when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
        return choice;
    }
    case ControlKind::treeView: {
        auto* tree = new KeyboardTree(x, y, w, h);
        tree->showroot(0);
        tree->item_labelfont(FL_HELVETICA);
        tree->item_labelsize(kFontSize);
        tree->selectmode(FL_TREE_SELECT_SINGLE);
        tree->connectorstyle(FL_TREE_CONNECTOR_DOTTED);
        tree->callback(treeCallback, callbackFor(dialog, control.id));
        tree->when(FL_WHEN_CHANGED);
        return tree;
    }
    case ControlKind::horizontalScrollBar:
        return new ReportingScrollbar(dialog, control.id, x, y, w, h);
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- dialog window

DialogFlWindow::DialogFlWindow(Window& owner, int width, int height)
    : Fl_Double_Window(width, height), owner_(owner) {}

// ---------------------------------------------------------------- tree

KeyboardTree::KeyboardTree(int x, int y, int width, int height) : Fl_Tree(x, y, width, height) {
    sideways_ = new Fl_Scrollbar(x, y + height - Fl::scrollbar_size(), width, Fl::scrollbar_size());
    sideways_->type(FL_HORIZONTAL);
    sideways_->callback(sidewaysMoved, this);
    sideways_->hide();
    Fl_Group::add(sideways_);
}

void KeyboardTree::sidewaysMoved(Fl_Widget* bar, void* tree) {
    auto* self = static_cast<KeyboardTree*>(tree);
    self->offset_ = static_cast<Fl_Scrollbar*>(bar)->value();
    self->redraw();
}

int KeyboardTree::barSize() const { return scrollbar_size() > 0 ? scrollbar_size() : Fl::scrollbar_size(); }

bool KeyboardTree::learnIndents(int drawnLeft) {
    bool changed = false;
    for (Fl_Tree_Item* item = first_visible_item(); item != nullptr; item = next_visible_item(item, FL_Down)) {
        if (item->y() + item->h() <= y()) continue;  // above the view
        if (item->y() >= y() + h()) break;           // below it
        if (item->label_w() <= 0) continue;
        const size_t depth = static_cast<size_t>(item->depth());
        if (labelStartAtDepth_.size() <= depth) labelStartAtDepth_.resize(depth + 1, -1);
        const int start = item->label_x() - drawnLeft;
        changed = changed || labelStartAtDepth_[depth] != start;
        labelStartAtDepth_[depth] = start;
    }
    return changed;
}

int KeyboardTree::widestLabelEnd() {
    if (widestKnown_) return widest_;
    // A depth not drawn yet is placed one connector further than the last known one.
    const auto labelStart = [this](int depth) {
        const size_t wanted = static_cast<size_t>(depth);
        for (size_t known = std::min(wanted, labelStartAtDepth_.size() - 1) + 1; known-- > 0;) {
            if (labelStartAtDepth_[known] >= 0) {
                return labelStartAtDepth_[known] + static_cast<int>(wanted - known) * connectorwidth();
            }
        }
        return depth * connectorwidth();
    };
    if (labelStartAtDepth_.empty()) labelStartAtDepth_.assign(1, -1);
    widest_ = 0;
    std::vector<Fl_Tree_Item*> open{root()};
    while (!open.empty()) {
        Fl_Tree_Item* parent = open.back();
        open.pop_back();
        for (int i = 0; i < parent->children(); ++i) {
            Fl_Tree_Item* item = parent->child(i);
            if (item->label() != nullptr) {
                fl_font(item->labelfont(), item->labelsize());
                const int end = labelStart(item->depth()) + static_cast<int>(fl_width(item->label())) + 4;
                widest_ = std::max(widest_, end);
            }
            if (item->is_open() && item->children() > 0) open.push_back(item);
        }
    }
    widestKnown_ = true;
    return widest_;
}

void KeyboardTree::draw() {
    const int innerLeft = x() + Fl::box_dx(box());
    const int innerWidth = w() - Fl::box_dw(box());
    const bool vertical = is_vscroll_visible();
    const int view = innerWidth - (vertical ? barSize() : 0);
    const int widest = widestLabelEnd();
    const bool sideways = widest > view && view > 0;
    offset_ = sideways ? std::clamp(offset_, 0, widest - view) : 0;
    const int realX = x();
    const int realWidth = w();
    const int realHeight = h();
    fl_push_clip(realX, y(), realWidth, realHeight);
    // The toolkit's tree draws from x(): moved left by the offset and made as
    // much wider, its items shift while its right edge (and the vertical scroll
    // bar) stays; made shorter, it leaves the room of the sideways bar.
    if (sideways) h(realHeight - barSize());
    x(realX - offset_);
    w(realWidth + offset_);
    Fl_Tree::draw();
    x(realX);
    w(realWidth);
    h(realHeight);
    fl_pop_clip();
    // The tree decides on its vertical bar while it draws: when that changed
    // the view's width, or the labels' real starts were learnt, once more.
    if (learnIndents(innerLeft - offset_) || vertical != is_vscroll_visible()) {
        widestKnown_ = false;
        redraw();
    }
    if (sideways || offset_ > 0) draw_box(fl_frame(box()), realX, y(), realWidth, realHeight, color());
    if (sideways) {
        sideways_->resize(innerLeft, y() + realHeight - Fl::box_dy(box()) - barSize(), view, barSize());
        sideways_->value(offset_, view, 0, widest);
        sideways_->linesize(16);
        sideways_->show();
        draw_child(*sideways_);
        if (is_vscroll_visible()) {
            fl_color(FL_BACKGROUND_COLOR);
            fl_rectf(innerLeft + view, sideways_->y(), innerWidth - view, barSize());
        }
    } else {
        sideways_->hide();
    }
}

int KeyboardTree::handle(int event) {
    if (event == FL_MOUSEWHEEL && Fl::event_dx() != 0 && sideways_->visible()) {
        sideways_->value(sideways_->clamp(sideways_->value() + Fl::event_dx() * 16));
        sidewaysMoved(sideways_, this);
        return 1;
    }
    const int taken = Fl_Tree::handle(event);
    if (event == FL_PUSH || event == FL_RELEASE || event == FL_KEYBOARD) labelsChanged();
    switch (event) {
    case FL_ENTER:
    case FL_MOVE:
        offerWholeLabel();
        return 1;  // the moves keep coming to the tree
    case FL_LEAVE:
    case FL_PUSH:
    case FL_MOUSEWHEEL:
    case FL_HIDE:
        withdrawWholeLabel();
        return taken;
    default: break;
    }
    if (event != FL_KEYBOARD) return taken;
    const int key = Fl::event_key();
    const bool moves = key == FL_Up || key == FL_Down || key == FL_Left || key == FL_Right || key == FL_Home ||
                       key == FL_End || key == FL_Page_Up || key == FL_Page_Down;
    Fl_Tree_Item* focused = get_item_focus();
    // As in the system's trees, the arrow keys move the selection itself.
    if (moves && focused != nullptr && !focused->is_selected()) select_only(focused, 1);
    return taken;
}

void KeyboardTree::offerWholeLabel() {
    const Fl_Tree_Item* item = find_clicked();
    int right = x() + w() - Fl::box_dx(box());
    if (is_vscroll_visible()) right -= scrollbar_size() > 0 ? scrollbar_size() : Fl::scrollbar_size();
    if (item == nullptr || item->label() == nullptr || Fl::event_x() >= right) {
        withdrawWholeLabel();
        return;
    }
    if (item == tipItem_ && tip_ == item->label()) return;
    fl_font(item->labelfont(), item->labelsize());
    const int labelEnd = item->label_x() + static_cast<int>(fl_width(item->label())) + 1;
    if (labelEnd <= right) {
        withdrawWholeLabel();
        return;
    }
    tipItem_ = item;
    tip_ = item->label();
    Fl_Tooltip::enter_area(this, x(), item->y(), right - x(), item->h(), tip_.c_str());
}

void KeyboardTree::withdrawWholeLabel() {
    if (tipItem_ == nullptr) return;
    tipItem_ = nullptr;
    tip_.clear();
    Fl_Tooltip::enter_area(this, 0, 0, 0, 0, nullptr);  // hides it
}

// ---------------------------------------------------------------- dialog window

void DialogFlWindow::resize(int x, int y, int width, int height) {
    // Without a resizable widget FLTK leaves the children where they are.
    Fl_Widget* const keep = resizable();
    resizable(nullptr);
    Fl_Double_Window::resize(x, y, width, height);
    resizable(keep);
    if (owner_.startWidth == 0) return;
    for (auto& [id, control] : owner_.controls) {
        const Rect rect = grownRect(control.start, control.source->styles, width - owner_.startWidth,
                                    height - owner_.startHeight);
        control.widget->resize(rect.x, rect.y, rect.width, rect.height);
        if (control.gl != nullptr) {
            reinterpret_cast<Fl_Widget*>(control.gl)->resize(rect.x, rect.y, rect.width, rect.height);
        }
    }
    redraw();
}

int DialogFlWindow::handle(int event) {
    if (event == FL_MOUSEWHEEL) {
        // A control under the mouse that scrolls (a list, the tree) takes it first.
        if (Fl_Double_Window::handle(event) != 0) return 1;
        if (Fl::event_dy() != 0) owner_.deliverWheel(Fl::event_x(), Fl::event_y(), Fl::event_dy());
        return 1;
    }
    const bool mouseEvent = event == FL_PUSH || event == FL_RELEASE || event == FL_DRAG || event == FL_MOVE;
    if (!mouseEvent) return Fl_Double_Window::handle(event);
    if (event == FL_PUSH) {
        if (Fl_Double_Window::handle(event) != 0) return 1;  // a control took it
        mouseDown_ = true;
        owner_.deliverMouse(EventKind::mouseDown, Fl::event_x(), Fl::event_y());
        return 1;
    }
    if (event == FL_DRAG || event == FL_RELEASE) {
        if (!mouseDown_) return Fl_Double_Window::handle(event);
        if (event == FL_RELEASE) mouseDown_ = false;
        owner_.deliverMouse(event == FL_DRAG ? EventKind::mouseMove : EventKind::mouseUp, Fl::event_x(),
                            Fl::event_y());
        return 1;
    }
    // FL_MOVE: over the dialog's background, or anywhere while captured.
    const int taken = Fl_Double_Window::handle(event);
    if (owner_.captured || Fl::belowmouse() == this || taken == 0) {
        owner_.deliverMouse(EventKind::mouseMove, Fl::event_x(), Fl::event_y());
    }
    return 1;
}

// ---------------------------------------------------------------- scroll bar

ReportingScrollbar::ReportingScrollbar(Window& owner, int id, int x, int y, int width, int height)
    : Fl_Scrollbar(x, y, width, height), owner_(owner), id_(id) {
    type(FL_HORIZONTAL);
    show();
}

void ReportingScrollbar::show() {
    const int span = std::max(1, maximum - minimum);
    bounds(minimum, minimum + span);
    slider_size(std::max(0.08, std::min(1.0, static_cast<double>(h()) / std::max(1, w() - 2 * h()))));
    Fl_Slider::value(std::clamp(position, minimum, minimum + span));
    redraw();
}

int ReportingScrollbar::positionAt(int mouseX) const {
    const int trough = std::max(1, w() - 2 * h());
    const double thumb = slider_size() * trough;
    const double fraction = (mouseX - (x() + h()) - thumb / 2) / std::max(1.0, trough - thumb);
    return minimum + static_cast<int>(std::clamp(fraction, 0.0, 1.0) * (maximum - minimum) + 0.5);
}

void ReportingScrollbar::report(ScrollCode code, int thumbPosition) {
    Event event;
    event.kind = EventKind::scroll;
    event.control = id_;
    event.scrollCode = code;
    event.scrollPosition = thumbPosition;
    owner_.deliver(event);
}

void ReportingScrollbar::repeat(void* data) {
    auto* bar = static_cast<ReportingScrollbar*>(data);
    if (bar->held_ == ScrollCode::endScroll) return;
    bar->report(bar->held_);
    Fl::repeat_timeout(kNextRepeat, repeat, data);
}

int ReportingScrollbar::handle(int event) {
    if (!active_r()) return 0;
    switch (event) {
    case FL_PUSH: {
        const int mx = Fl::event_x();
        const int trough = std::max(1, w() - 2 * h());
        const double thumb = slider_size() * trough;
        const double span = std::max(1, maximum - minimum);
        const double thumbX = x() + h() + (std::clamp(position, minimum, maximum) - minimum) / span * (trough - thumb);
        if (mx < x() + h()) {
            held_ = ScrollCode::lineLeft;
        } else if (mx >= x() + w() - h()) {
            held_ = ScrollCode::lineRight;
        } else if (mx < thumbX) {
            held_ = ScrollCode::pageLeft;
        } else if (mx > thumbX + thumb) {
            held_ = ScrollCode::pageRight;
        } else {
            dragging_ = true;
            trackPosition_ = position;
            return 1;
        }
        report(held_);
        Fl::add_timeout(kFirstRepeat, repeat, this);
        return 1;
    }
    case FL_DRAG:
        if (dragging_) {
            const int at = positionAt(Fl::event_x());
            if (at != trackPosition_) {
                trackPosition_ = at;
                report(ScrollCode::thumbTrack, at);
            }
        }
        return 1;
    case FL_RELEASE:
        Fl::remove_timeout(repeat, this);
        held_ = ScrollCode::endScroll;
        if (dragging_) {
            dragging_ = false;
            report(ScrollCode::thumbPosition, trackPosition_);
        }
        report(ScrollCode::endScroll);
        return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:
        return 0;  // the position is the dialog's to change
    default:
        return Fl_Scrollbar::handle(event);
    }
}

// ---------------------------------------------------------------- OpenGL picture

PictureGlWindow::PictureGlWindow(Window& owner, int id, int x, int y, int width, int height)
    : Fl_Gl_Window(x, y, width, height), owner_(owner), id_(id) {
    mode(FL_RGB8 | FL_DOUBLE | FL_DEPTH);
}

void PictureGlWindow::draw() {
    owner_.painting = true;
    Event event;
    event.kind = EventKind::paint;
    event.control = id_;
    owner_.deliver(event);
    owner_.painting = false;
}

int PictureGlWindow::handle(int event) {
    // Mouse events go to the dialog in its own coordinates, as over a static control.
    switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOVE: {
        const EventKind kind = event == FL_PUSH      ? EventKind::mouseDown
                               : event == FL_RELEASE ? EventKind::mouseUp
                                                     : EventKind::mouseMove;
        owner_.deliverMouse(kind, x() + Fl::event_x(), y() + Fl::event_y());
        return 1;
    }
    case FL_MOUSEWHEEL:
        if (Fl::event_dy() != 0) owner_.deliverWheel(x() + Fl::event_x(), y() + Fl::event_y(), Fl::event_dy());
        return 1;
    case FL_ENTER:
    case FL_LEAVE:
        return 1;
    default:
        return Fl_Gl_Window::handle(event);
    }
}

// ---------------------------------------------------------------- building

void buildControls(Window& dialog) {
    for (const ControlTemplate& control : dialog.source.controls) {
        FltkControl state;
        state.source = &control;
        state.text = control.text;
        state.widget = makeWidget(dialog, control, state);
        if (state.widget == nullptr) continue;
        state.widget->labelfont(FL_HELVETICA);
        state.widget->labelsize(kFontSize);
        const bool captioned = control.kind != ControlKind::edit && control.kind != ControlKind::dropDownList &&
                               control.kind != ControlKind::treeView;
        if (captioned && control.text[0] != '\0') {
            state.widget->copy_label(labelText(control.text).c_str());
            fitLabel(dialog, *state.widget, control);
        }
        if (control.kind == ControlKind::edit && control.text[0] != '\0') {
            if (state.buffer != nullptr) {
                state.buffer->text(withNewlines(control.text).c_str());
            } else {
                static_cast<Fl_Input*>(state.widget)->value(control.text);
            }
        }
        // Controls the dialog never addresses get a private negative key.
        const int key = control.id >= 0 ? control.id : -1 - static_cast<int>(&control - dialog.source.controls.data());
        dialog.controls[key] = state;
    }
}

}  // namespace varnol::dialog
