// The headless dialog backend: controls as records in memory, a scripted user.
#include "gui/headless/dialog_headless.h"

#include <deque>
#include <utility>

#include "gui/dialog_shared.h"

namespace varnol::dialog {

namespace {

// Item handles are index + 1 and fit 32 bits here, which keeps large trees small.
struct TreeNode {
    uint32_t parent = kNoTreeItem;
    // Byte offset and length of the label within treeText. The labels carry no separators, so
    // treeLabel cuts one out with both values.
    uint32_t labelAt = 0;  // in the control's treeText
    uint32_t labelLength = 0;
    uint32_t firstChild = kNoTreeItem;
    // Kept so that treeInsert can append a child without walking the sibling chain.
    uint32_t lastChild = kNoTreeItem;
    uint32_t nextSibling = kNoTreeItem;
    // The caller's word that the item has children. It is stored as given and may be true while
    // firstChild is still empty, as with a branch filled on demand.
    bool hasChildrenMark = false;
    bool expanded = false;
};

// One record serves controls of all kinds. Fields that belong to another kind simply keep their
// defaults.
struct Control {
    // Points into the template given to runModal, so the template must outlive the window.
    const ControlTemplate* source = nullptr;
    Rect rect;
    std::string text;
    bool enabled = true;
    bool checked = false;
    bool pushed = false;
    std::vector<std::string> items;  // drop-down list
    // Index into items, or -1 when nothing is selected.
    int selection = -1;
    int dropHeight = 0;
    int scrollMinimum = 0, scrollMaximum = 100, scrollPosition = 0;
    bool glContext = false;       // picture: glCreateContext succeeded
    int glSwaps = 0;
    std::vector<TreeNode> nodes;  // tree: item handle = index + 1
    std::string treeText;         // the items' labels, back to back
    // Ends of the chain of top-level items, in the role firstChild and lastChild play for a
    // parent.
    uint32_t firstTop = kNoTreeItem, lastTop = kNoTreeItem;
    TreeItem selectedItem = kNoTreeItem;
};

// Fixed base units (a 6 x 13 pixel font), so that tests can count pixels.
constexpr DialogUnits kUnits{1.5, 1.625};

struct Records {
    std::deque<headless::Script> scripts;
    std::deque<std::optional<std::string>> chooserAnswers;
    std::deque<std::optional<uint32_t>> colourAnswers;
    std::vector<headless::ChooserRequest> chooserRequests;
    std::vector<headless::ShownMessage> messages;
    std::vector<std::string> openedFiles;
    platform::DesktopOpenResult desktopFailure;
    bool systemOpener = false;
    std::string unavailableReason;
    bool unavailable = false;
    std::function<bool()> glProvider;  // makes a test's context current
    std::vector<headless::ShownProgress> progress;
    uint64_t cancelAtStep = 0;  // 0: Cancel is never pressed
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
Records& records() {
    static Records instance;
    return instance;
}

}  // namespace

// The state of one dialog during one runModal call. Events reach the procedure through deliver,
// and end settles the result; the free functions below read and change the records in between.
class Window {
public:
    explicit Window(const DialogTemplate& dialogTemplate, const Procedure& procedure)
        : source(dialogTemplate), procedure(procedure) {
        // Controls with a negative id get no record, since nothing can address them. If an id
        // occurs twice, the later entry's source, rectangle and text replace the earlier ones.
        for (const ControlTemplate& control : dialogTemplate.controls) {
            if (control.id < 0) continue;
            Control& state = controls[control.id];
            state.source = &control;
            // With kUnits, 4 by 8 template units become 6 by 13 pixels.
            state.rect = {unitsToPixelsX(kUnits, control.x), unitsToPixelsY(kUnits, control.y),
                          unitsToPixelsX(kUnits, control.width), unitsToPixelsY(kUnits, control.height)};
            if (control.kind == ControlKind::dropDownList) {
                // The template's height is that of the opened list. It must be saved before the
                // next line replaces it with the height of the closed control, 12 units.
                state.dropHeight = state.rect.height;
                state.rect.height = unitsToPixelsY(kUnits, 12);
            }
            state.text = control.text;
        }
    }

    // Gives nullptr for an unknown id, which callers turn into a no-op or a default value. The
    // pointers stay valid as long as the window, because no record is added or removed after
    // construction.
    Control* find(int id) {
        const auto found = controls.find(id);
        return found == controls.end() ? nullptr : &found->second;
    }

    // Events after the end are dropped. The procedure may end the window from within this call, so
    // ended is tested again before an unhandled close applies its default result.
    void deliver(const Event& event) {
        if (ended) return;
        const bool handled = procedure(*this, event);
        if (!handled && event.kind == EventKind::close && !ended) end(kCloseResult);
    }

    // The first result wins and later calls change nothing. Clearing the timers makes later ticks
    // return false.
    void end(int value) {
        if (ended) return;
        ended = true;
        result = value;
        timers.clear();
        captured = false;
    }

    // A reference, not a copy, unlike the procedure below.
    const DialogTemplate& source;
    Procedure procedure;
    std::map<int, Control> controls;
    // Timer id to interval in milliseconds. No clock runs here: a timer fires when a script calls
    // headless::tick.
    std::map<int, int> timers;
    bool ended = false;
    int result = 0;
    bool captured = false;
    Cursor cursor = Cursor::arrow;
};

namespace {

Event commandEvent(int id, Notification notification) {
    Event event;
    event.kind = EventKind::command;
    event.control = id;
    event.notification = notification;
    return event;
}

// Turns a handle into its node: with three nodes, handle 3 gives nodes[2] and handle 4 gives
// nullptr. The pointer is valid only until the next insertion or treeClear, since the vector may
// move its elements.
TreeNode* treeNode(Control* tree, TreeItem item) {
    if (tree == nullptr || item == kNoTreeItem || item > tree->nodes.size()) return nullptr;
    return &tree->nodes[item - 1];
}

}  // namespace

// ---------------------------------------------------------------- running

uint32_t faceColour() { return 0xC0C0C0; }  // the toolkit's light grey

bool windowsAvailable(std::string& reason) {
    // The reason is written only on failure.
    if (!records().unavailable) return true;
    reason = records().unavailableReason;
    return false;
}

// Runs the whole life of a dialog in one call: init, then at most one queued script, then a close
// if the window is still open. When windows are unavailable the procedure gets no event and no
// script is used up.
int runModal(const DialogTemplate& dialogTemplate, const Procedure& procedure) {
    if (records().unavailable) return kNotShown;
    Window window(dialogTemplate, procedure);
    Event init;
    init.kind = EventKind::init;
    // This comes before a script is taken, so a dialog that the procedure opens during init takes
    // the front script first.
    window.deliver(init);
    if (!records().scripts.empty()) {
        // The script leaves the queue before it runs. A dialog opened while it runs therefore
        // takes the next script instead of this one again.
        headless::Script script = std::move(records().scripts.front());
        records().scripts.pop_front();
        script(window);
    }
    if (!window.ended) headless::closeWindow(window);
    // A procedure that keeps its window open on close would wait forever for
    // a user who is not there: end it as the close box would.
    if (!window.ended) window.end(kCloseResult);
    return window.result;
}

// Only marks the window as ended; runModal returns once the running script has finished.
void endDialog(Window& window, int result) { window.end(result); }

// ---------------------------------------------------------------- controls

void setText(Window& window, int id, const std::string& text) {
    // Sends no event, even for an edit with style::notifyChange. A script uses headless::editText
    // to act as a typing user.
    if (Control* control = window.find(id)) control->text = text;
}

std::string text(Window& window, int id) {
    const Control* control = window.find(id);
    return control == nullptr ? std::string() : control->text;
}

void enable(Window& window, int id, bool enabled) {
    if (Control* control = window.find(id)) control->enabled = enabled;
}

bool isEnabled(Window& window, int id) {
    const Control* control = window.find(id);
    // An unknown id reads as disabled.
    return control != nullptr && control->enabled;
}

Rect controlRect(Window& window, int id) {
    const Control* control = window.find(id);
    return control == nullptr ? Rect{} : control->rect;
}

void resizeControl(Window& window, int id, int width, int height) {
    if (Control* control = window.find(id)) {
        // Affects the closed control only; a drop-down list's opened height is kept apart in
        // dropHeight.
        control->rect.width = width;
        control->rect.height = height;
    }
}

void setChecked(Window& window, int id, bool checked) {
    // Sets this one control and leaves the rest of its radio group as it is.
    if (Control* control = window.find(id)) control->checked = checked;
}

bool isChecked(Window& window, int id) {
    const Control* control = window.find(id);
    return control != nullptr && control->checked;
}

void checkRadioButton(Window& window, int first, int last, int id) {
    // Both ends of the range are included. With first 10, last 12 and id 11, control 11 is checked
    // while 10 and 12 are cleared; an id outside the range clears them all. The control's kind is
    // not looked at.
    for (auto& [controlId, control] : window.controls) {
        if (controlId >= first && controlId <= last) control.checked = controlId == id;
    }
}

void setPushed(Window& window, int id, bool pushed) {
    if (Control* control = window.find(id)) control->pushed = pushed;
}

bool isPushed(Window& window, int id) {
    const Control* control = window.find(id);
    return control != nullptr && control->pushed;
}

// ---------------------------------------------------------------- drop-down lists

void comboClear(Window& window, int id) {
    if (Control* control = window.find(id)) {
        control->items.clear();
        control->selection = -1;
    }
}

int comboAdd(Window& window, int id, const std::string& text) {
    Control* control = window.find(id);
    if (control == nullptr) return -1;
    int position = static_cast<int>(control->items.size());
    // Without style::sorted the text goes to the end.
    if ((control->source->styles & style::sorted) != 0) position = sortedInsertPosition(control->items, text);
    control->items.insert(control->items.begin() + position, text);
    // Keeps the same item selected when one is inserted at or before it. With items A and C and C
    // selected at 1, adding B at 1 moves C to 2 and the selection follows. A selection of -1 stays
    // -1.
    if (control->selection >= position) ++control->selection;
    return position;
}

int comboCount(Window& window, int id) {
    const Control* control = window.find(id);
    return control == nullptr ? 0 : static_cast<int>(control->items.size());
}

void comboSelect(Window& window, int id, int index) {
    if (Control* control = window.find(id)) {
        // An index outside the list clears the selection. No event is sent, so the procedure can
        // call this without being called back.
        control->selection = (index >= 0 && index < static_cast<int>(control->items.size())) ? index : -1;
    }
}

int comboSelection(Window& window, int id) {
    const Control* control = window.find(id);
    return control == nullptr ? -1 : control->selection;
}

// With no selection the index is -1, for which comboItemText returns an empty string.
std::string comboText(Window& window, int id) { return comboItemText(window, id, comboSelection(window, id)); }

std::string comboItemText(Window& window, int id, int index) {
    const Control* control = window.find(id);
    if (control == nullptr || index < 0 || index >= static_cast<int>(control->items.size())) return std::string();
    return control->items[index];
}

int comboDropHeight(Window& window, int id) {
    const Control* control = window.find(id);
    return control == nullptr ? 0 : control->dropHeight;
}

void setComboDropHeight(Window& window, int id, int height) {
    if (Control* control = window.find(id)) control->dropHeight = height;
}

// ---------------------------------------------------------------- scroll bar

void setScrollRange(Window& window, int id, int minimum, int maximum) {
    if (Control* control = window.find(id)) {
        // The position is not clamped to the new range; it stays until setScrollPosition is
        // called.
        control->scrollMinimum = minimum;
        control->scrollMaximum = maximum;
    }
}

void setScrollPosition(Window& window, int id, int position) {
    if (Control* control = window.find(id)) control->scrollPosition = position;
}

int scrollPosition(Window& window, int id) {
    const Control* control = window.find(id);
    return control == nullptr ? 0 : control->scrollPosition;
}

// ---------------------------------------------------------------- tree

TreeItem treeInsert(Window& window, int id, TreeItem parent, const std::string& label, bool hasChildren) {
    Control* tree = window.find(id);
    if (tree == nullptr) return kNoTreeItem;
    TreeNode* parentNode = treeNode(tree, parent);
    // kNoTreeItem as the parent asks for a top-level item, while any other handle that names no
    // node is refused before anything is stored.
    if (parent != kNoTreeItem && parentNode == nullptr) return kNoTreeItem;
    TreeNode node;
    node.parent = static_cast<uint32_t>(parent);
    // The offset must be taken before the label is appended. If treeText holds 5 bytes, a 3-byte
    // label gets offset 5 and length 3.
    node.labelAt = static_cast<uint32_t>(tree->treeText.size());
    node.labelLength = static_cast<uint32_t>(label.size());
    tree->treeText += label;
    node.hasChildrenMark = hasChildren;
    tree->nodes.push_back(node);
    // The size after the push is the new node's index plus one, which is its handle.
    const auto item = static_cast<uint32_t>(tree->nodes.size());
    parentNode = treeNode(tree, parent);  // the push may have moved it
    // These refer either to the parent's ends or to the tree's own, so one piece of code links
    // both cases. They may point into nodes, so nothing may be pushed while they are in use.
    uint32_t& first = parentNode != nullptr ? parentNode->firstChild : tree->firstTop;
    uint32_t& last = parentNode != nullptr ? parentNode->lastChild : tree->lastTop;
    if (first == kNoTreeItem) {
        first = item;
    } else {
        // Items of one parent keep the order of insertion: the former last one points to the new
        // one, which then becomes the last.
        treeNode(tree, last)->nextSibling = item;
    }
    last = item;
    return item;
}

void treeExpand(Window& window, int id, TreeItem item) {
    if (TreeNode* node = treeNode(window.find(id), item)) node->expanded = true;
}

TreeItem treeSelection(Window& window, int id) {
    const Control* tree = window.find(id);
    return tree == nullptr ? kNoTreeItem : tree->selectedItem;
}

void treeClear(Window& window, int id) {
    Control* tree = window.find(id);
    // An id that belongs to another kind of control is ignored.
    if (tree == nullptr || tree->source->kind != ControlKind::treeView) return;
    // Nodes and label text go together because the nodes hold offsets into that text. Handles
    // start at 1 again, so a handle kept from before the clear may name a different new item.
    tree->nodes.clear();
    tree->treeText.clear();
    tree->firstTop = tree->lastTop = kNoTreeItem;
    tree->selectedItem = kNoTreeItem;
}

// ---------------------------------------------------------------- timers and mouse

void setTimer(Window& window, int timer, int milliseconds) {
    // Setting a running timer again replaces its interval. After the end nothing is added, so the
    // list stays empty.
    if (!window.ended) window.timers[timer] = milliseconds;
}

void killTimer(Window& window, int timer) { window.timers.erase(timer); }

void captureMouse(Window& window) { window.captured = true; }
void releaseMouse(Window& window) { window.captured = false; }
void setCursor(Window& window, Cursor cursor) { window.cursor = cursor; }

// ---------------------------------------------------------------- OpenGL: only a test's

bool glCreateContext(Window& window, int id) {
    Control* control = window.find(id);
    // The provider must be set for creation to succeed, but it is first called in glMakeCurrent.
    if (control == nullptr || control->source->kind != ControlKind::picture || !records().glProvider) {
        return false;
    }
    control->glContext = true;
    return true;
}

bool glMakeCurrent(Window& window, int id) {
    Control* control = window.find(id);
    // The tests run from left to right, so the provider is called only for a control with a
    // context, and never while empty, which would throw. Its answer is the result.
    return control != nullptr && control->glContext && records().glProvider && records().glProvider();
}

void glSwapBuffers(Window& window, int id) {
    Control* control = window.find(id);
    if (control != nullptr && control->glContext) ++control->glSwaps;
}

void glReleaseCurrent(Window&, int) {}

void glDeleteContext(Window& window, int id) {
    // The swap count is kept, so a script can still read it after the context is gone.
    if (Control* control = window.find(id)) control->glContext = false;
}

// ---------------------------------------------------------------- modal helpers

void messageBox(Window* owner, const std::string& text, MessageIcon icon) {
    // Records the message and returns at once; the last field tells whether it had an owner.
    records().messages.push_back({text, icon, owner != nullptr});
}

namespace {

bool answerPathChooser(Window* owner, headless::ChooserKind kind, const std::string& title, std::string& path) {
    Records& r = records();
    r.chooserRequests.push_back({kind, title, owner != nullptr, path, 0});
    if (r.chooserAnswers.empty()) return false;
    const std::optional<std::string> answer = std::move(r.chooserAnswers.front());
    r.chooserAnswers.pop_front();
    if (!answer) return false;
    path = *answer;
    return true;
}

}  // namespace

bool chooseOpenFile(Window* owner, const std::string& title, std::string& path) {
    return answerPathChooser(owner, headless::ChooserKind::openFile, title, path);
}

bool chooseSaveFile(Window* owner, const std::string& title, std::string& path) {
    return answerPathChooser(owner, headless::ChooserKind::saveFile, title, path);
}

bool chooseFolder(Window* owner, const std::string& title, std::string& path) {
    return answerPathChooser(owner, headless::ChooserKind::folder, title, path);
}

bool chooseColour(Window* owner, uint32_t& colour, uint32_t customColours[16], const std::string& title) {
    (void)customColours;
    (void)title;
    Records& r = records();
    r.chooserRequests.push_back({headless::ChooserKind::colour, std::string(), owner != nullptr, std::string(), colour});
    if (r.colourAnswers.empty()) return false;
    const std::optional<uint32_t> answer = r.colourAnswers.front();
    r.colourAnswers.pop_front();
    if (!answer) return false;
    colour = *answer;
    return true;
}

platform::DesktopOpenResult openWithDesktop(const std::string& path) {
    Records& r = records();
    r.openedFiles.push_back(path);
    if (r.systemOpener) return platform::openWithDesktopApplication(path);
    return r.desktopFailure;
}

// ---------------------------------------------------------------- the scripted user

namespace headless {

void queueScript(Script script) { records().scripts.push_back(std::move(script)); }

// Also drops unused scripts and answers, the OpenGL provider and the unavailable state. References
// returned earlier by functions such as shownMessages stay valid and then see empty lists.
void reset() { records() = Records(); }

void provideGl(std::function<bool()> makeCurrent) { records().glProvider = std::move(makeCurrent); }

int glSwapCount(Window& window, int id) {
    const Control* control = window.find(id);
    return control == nullptr ? 0 : control->glSwaps;
}

void setWindowsUnavailable(const std::string& reason) {
    records().unavailable = true;
    records().unavailableReason = reason;
}

// A disabled control ignores the click, as it would for a real user.
void click(Window& window, int id) {
    Control* control = window.find(id);
    if (window.ended || control == nullptr || !control->enabled) return;
    if (control->source->kind == ControlKind::radioButton && (control->source->styles & style::automatic) != 0) {
        // The group is updated before the event goes out, so the procedure already sees the new
        // state. Plain radio buttons are left for the procedure to check.
        for (const int member : radioGroupOf(window.source, id)) setChecked(window, member, member == id);
    }
    window.deliver(commandEvent(id, Notification::clicked));
}

// Unlike editText, this works on disabled controls too and sends no event.
void typeText(Window& window, int id, const std::string& text) { setText(window, id, text); }

void editText(Window& window, int id, const std::string& text) {
    Control* control = window.find(id);
    if (window.ended || control == nullptr || !control->enabled) return;
    setText(window, id, text);
    if (control->source->kind == ControlKind::edit && (control->source->styles & style::notifyChange) != 0) {
        window.deliver(commandEvent(id, Notification::editChanged));
    }
}

void selectComboItem(Window& window, int id, int index) {
    Control* control = window.find(id);
    if (window.ended || control == nullptr || !control->enabled) return;
    // The event follows even if the index was already selected or is out of range; in the latter
    // case the procedure finds no selection.
    comboSelect(window, id, index);
    window.deliver(commandEvent(id, Notification::selectionChanged));
}

void dropDown(Window& window, int id) {
    Control* control = window.find(id);
    if (window.ended || control == nullptr || !control->enabled) return;
    // Gives the procedure its chance to fill the list before a script selects from it.
    window.deliver(commandEvent(id, Notification::dropDown));
}

void selectTreeItem(Window& window, int id, TreeItem item) {
    Control* tree = window.find(id);
    if (window.ended || tree == nullptr) return;
    // Stored before delivery, so treeSelection agrees with the event's item. The handle is not
    // checked against the nodes.
    tree->selectedItem = item;
    Event event;
    event.kind = EventKind::notify;
    event.control = id;
    event.notification = Notification::treeSelectionChanged;
    event.item = item;
    window.deliver(event);
}

// The control's own position is left alone. As with a real scroll bar here, the procedure decides
// whether to call setScrollPosition.
void scroll(Window& window, int id, ScrollCode code, int position) {
    if (window.ended || window.find(id) == nullptr) return;
    Event event;
    event.kind = EventKind::scroll;
    event.control = id;
    event.scrollCode = code;
    event.scrollPosition = position;
    window.deliver(event);
}

// The result tells whether the timer was running when called, even if the procedure stops it while
// handling the event. A timer stays set after a tick until it is killed or the window ends.
bool tick(Window& window, int timer) {
    if (window.ended || window.timers.count(timer) == 0) return false;
    Event event;
    event.kind = EventKind::timer;
    event.timer = timer;
    window.deliver(event);
    return true;
}

void mouse(Window& window, EventKind kind, MouseButton button, int x, int y) {
    Event event;
    event.kind = kind;
    event.button = button;
    event.x = x;
    event.y = y;
    window.deliver(event);
}

void turnWheel(Window& window, int x, int y, int notches) {
    Event event;
    event.kind = EventKind::mouseWheel;
    event.x = x;
    event.y = y;
    event.wheel = notches;
    window.deliver(event);
}

void paint(Window& window, int id) {
    Event event;
    event.kind = EventKind::paint;
    event.control = id;
    window.deliver(event);
}

bool growWindow(Window& window, int width, int height) {
    if (!isResizable(window.source) || width < 0 || height < 0) return false;
    for (auto& [id, control] : window.controls) {
        control.rect = grownRect(control.rect, control.source->styles, width, height);
    }
    return true;
}

// A procedure that handles the close without ending the dialog keeps it open, so a script can go
// on afterwards.
void closeWindow(Window& window) {
    Event event;
    event.kind = EventKind::close;
    window.deliver(event);
}

bool hasEnded(Window& window) { return window.ended; }
// Is 0 until the dialog ends. As 0 can also be a real result, hasEnded tells the two apart.
int endResult(Window& window) { return window.result; }
const DialogTemplate& shownTemplate(Window& window) { return window.source; }
std::map<int, int> runningTimers(Window& window) { return window.timers; }
bool mouseCaptured(Window& window) { return window.captured; }
Cursor currentCursor(Window& window) { return window.cursor; }

std::vector<TreeItem> treeChildren(Window& window, int id, TreeItem parent) {
    std::vector<TreeItem> children;
    Control* tree = window.find(id);
    if (tree == nullptr) return children;
    const TreeNode* parentNode = treeNode(tree, parent);
    // An unknown parent gives an empty list, whereas kNoTreeItem lists the top-level items.
    if (parent != kNoTreeItem && parentNode == nullptr) return children;
    for (TreeItem item = parentNode != nullptr ? parentNode->firstChild : tree->firstTop; item != kNoTreeItem;
         item = treeNode(tree, item)->nextSibling) {
        children.push_back(item);
    }
    return children;
}

std::string treeLabel(Window& window, int id, TreeItem item) {
    Control* tree = window.find(id);
    const TreeNode* node = treeNode(tree, item);
    // A node is found only when the tree exists, so tree is not null where its text is read.
    return node == nullptr ? std::string() : tree->treeText.substr(node->labelAt, node->labelLength);
}

bool treeExpanded(Window& window, int id, TreeItem item) {
    const TreeNode* node = treeNode(window.find(id), item);
    return node != nullptr && node->expanded;
}

bool treeHasChildrenMark(Window& window, int id, TreeItem item) {
    const TreeNode* node = treeNode(window.find(id), item);
    return node != nullptr && node->hasChildrenMark;
}

int treeItemCount(Window& window, int id) {
    const Control* tree = window.find(id);
    // Counts the items of all levels, not just the top one.
    return tree == nullptr ? 0 : static_cast<int>(tree->nodes.size());
}

void answerChooser(std::optional<std::string> path) { records().chooserAnswers.push_back(std::move(path)); }
void answerColour(std::optional<uint32_t> colour) { records().colourAnswers.push_back(colour); }
void failDesktopOpen(const platform::DesktopOpenResult& failure) { records().desktopFailure = failure; }
void useSystemDesktopOpener(bool use) { records().systemOpener = use; }

const std::vector<ChooserRequest>& chooserRequests() { return records().chooserRequests; }
const std::vector<ShownMessage>& shownMessages() { return records().messages; }
const std::vector<std::string>& openedFiles() { return records().openedFiles; }

void cancelProgressAt(uint64_t step) { records().cancelAtStep = step; }
const std::vector<ShownProgress>& shownProgress() { return records().progress; }

}  // namespace headless

// ---------------------------------------------------------------- pictures

// No system decoder without a windowing system.
bool decodePicture(const uint8_t*, size_t, int&, int&, std::vector<uint8_t>&) { return false; }

}  // namespace varnol::dialog

namespace varnol::dialog {

// Each call adds a record, and the later step and end calls work on the newest. An empty cancel
// text means the progress has no Cancel button.
void progressBegin(Window* owner, const std::string& title, const std::string& cancelText) {
    headless::ShownProgress shown;
    shown.title = title;
    shown.cancelText = cancelText;
    shown.cancellable = !cancelText.empty();
    shown.owned = owner != nullptr;
    records().progress.push_back(shown);
}

bool progressStep(Window* owner, uint64_t done, uint64_t total) {
    (void)owner;
    if (records().progress.empty()) return false;
    headless::ShownProgress& shown = records().progress.back();
    // Counts the calls, independently of the done and total values passed in.
    ++shown.steps;
    shown.lastDone = done;
    shown.lastTotal = total;
    // With cancelAtStep 3, the first two steps return false and the third returns true, as do
    // later ones because cancelled stays set. Clearing the request keeps it from cancelling the
    // next progress as well.
    if (shown.cancellable && records().cancelAtStep != 0 && shown.steps >= records().cancelAtStep) {
        shown.cancelled = true;
        records().cancelAtStep = 0;
    }
    return shown.cancelled;
}

void progressEnd(Window* owner) {
    (void)owner;
    // The record stays in the list so that shownProgress can report it afterwards.
    if (!records().progress.empty()) records().progress.back().ended = true;
}

}  // namespace varnol::dialog

namespace varnol::dialog {
// Headless windows have no buttons of their own: a test reads the texts
// back with stockTexts().
void applyStockTexts(const StockTexts&) {}
}  // namespace varnol::dialog
