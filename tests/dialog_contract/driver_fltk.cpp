// The contract's user on the FLTK backend: the dialog runs in a real window on
// an X server that this program starts (Xvfb at 24 bits), and the user's
// clicks and mouse buttons go through FLTK's own event handling, as those of
// the X server do.
// GoogleTest first: Xlib's macros (None, Bool) would break its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Tree.H>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "dialog_contract/backend_driver.h"
#include "gui/fltk/dialog_fltk.h"
#include "gui/fltk/dialog_fltk_widgets.h"

// In the sanitizer build: the fonts that FLTK opens through Xft stay cached
// in fontconfig until the process ends, which is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace varnol::contract {

namespace {

// An X server for the whole run, with a home of its own (FLTK keeps its
// preferences there).
class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() / ("varnol-contract-" + std::to_string(getpid()));
        std::filesystem::create_directories(home_);
        const std::string displayFile = (home_ / "display").string();
        xvfb_ = fork();
        if (xvfb_ == 0) {
            FILE* out = std::fopen(displayFile.c_str(), "w");
            if (out == nullptr) _exit(120);
            dup2(fileno(out), 3);
            if (freopen("/dev/null", "w", stderr) == nullptr) _exit(121);
            // No reset when the last client goes: the backend's display check
            // closes its connection just before FLTK opens one.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
                   nullptr);
            _exit(127);
        }
        std::string display;
        for (int i = 0; i < 200 && display.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(displayFile);
            std::string number;
            if (std::getline(in, number) && !in.eof()) display = ":" + number;
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        // The server may name its display before it takes connections; the
        // backend asks only once whether it can show windows.
        Display* x = nullptr;
        for (int i = 0; i < 200 && x == nullptr; ++i) {
            x = XOpenDisplay(nullptr);
            if (x == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(x, nullptr) << "cannot open the display " << display;
        // The pointer rests in a corner, away from every dialog, so that no
        // mouse move of its own reaches one.
        XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 1023, 767);
        XCloseDisplay(x);
    }

    void TearDown() override {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

private:
    pid_t xvfb_ = -1;
    std::filesystem::path home_;
};

[[maybe_unused]] ::testing::Environment* const xServer = ::testing::AddGlobalTestEnvironment(new XServer);

// The dialog that runs, its script, and the timer a case waits for.
struct Running {
    const Script* script = nullptr;
    dialog::Window* window = nullptr;
    int awaitedTimer = 0;
    bool timerFired = false;
};

void playScript(void* data) {
    auto* running = static_cast<Running*>(data);
    dialog::Window& window = *running->window;
    (*running->script)(window);
    // Closed as by the window's close box; a procedure that keeps it open
    // would wait for a user who is not there.
    if (!window.ended) window.window->do_callback();
    if (!window.ended) dialog::endDialog(window, dialog::kCloseResult);
    // When the script's own waits took the X events of the window's hiding,
    // nothing would wake the dialog's loop to see that it ended: a short
    // timeout does.
    Fl::add_timeout(0.01, [](void*) {}, nullptr);
}

// One mouse event as FLTK receives it from the X server, at pixels from the
// window's top-left corner.
void send(dialog::Window& window, int event, int button, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window.window->x() + x;
    Fl::e_y_root = window.window->y() + y;
    Fl::e_keysym = FL_Button + button;
    const int held = button == FL_LEFT_MOUSE ? FL_BUTTON1 : button == FL_MIDDLE_MOUSE ? FL_BUTTON2 : FL_BUTTON3;
    Fl::e_state = event == FL_PUSH || event == FL_DRAG ? held : 0;
    Fl::e_clicks = 0;
    Fl::e_is_click = 0;
    Fl::handle(event, window.window);
}

Fl_Tree* treeOf(dialog::Window& window, int id) {
    dialog::FltkControl* control = window.find(id);
    return control == nullptr ? nullptr : static_cast<Fl_Tree*>(control->widget);
}

Fl_Tree_Item* itemOf(Fl_Tree* tree, dialog::TreeItem item) {
    return item == dialog::kNoTreeItem ? tree->root() : reinterpret_cast<Fl_Tree_Item*>(item);
}

Running* current = nullptr;

}  // namespace

const char* backendName() { return "FLTK"; }

void reset() {}

int run(const dialog::DialogTemplate& dialogTemplate, const dialog::Procedure& procedure, const Script& script) {
    std::string reason;
    if (!dialog::windowsAvailable(reason)) ADD_FAILURE() << "no windows here: " << reason;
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
            Fl::add_timeout(0.0, playScript, &running);
        }
        return handled;
    };
    current = &running;
    const int result = dialog::runModal(dialogTemplate, wrapped);
    Fl::remove_timeout(playScript, &running);
    current = nullptr;
    return result;
}

void click(dialog::Window& window, int id) {
    dialog::FltkControl* control = window.find(id);
    if (control == nullptr) return;
    Fl_Widget* widget = control->widget;
    // X sends no press to a hidden window, and no press reaches a disabled
    // button. (FLTK passes a click beside every active control on to the
    // dialog as its own mouse press, as the system does with a click on a
    // disabled control; the cases play presses of buttons only.)
    if (!widget->visible_r() || !widget->active_r() || !window.window->shown()) return;
    const int x = widget->x() + widget->w() / 2;
    const int y = widget->y() + widget->h() / 2;
    send(window, FL_PUSH, FL_LEFT_MOUSE, x, y);
    send(window, FL_RELEASE, FL_LEFT_MOUSE, x, y);
}

void selectTreeItem(dialog::Window& window, int id, dialog::TreeItem item) {
    if (Fl_Tree* tree = treeOf(window, id)) tree->select_only(itemOf(tree, item), 1);
}

void mouse(dialog::Window& window, dialog::EventKind kind, dialog::MouseButton button, int x, int y) {
    const int number = button == dialog::MouseButton::middle  ? FL_MIDDLE_MOUSE
                       : button == dialog::MouseButton::right ? FL_RIGHT_MOUSE
                                                              : FL_LEFT_MOUSE;
    const int event = kind == dialog::EventKind::mouseDown ? FL_PUSH
                      : kind == dialog::EventKind::mouseUp ? FL_RELEASE
                      : button == dialog::MouseButton::none ? FL_MOVE
                                                            : FL_DRAG;
    send(window, event, number, x, y);
}

bool growWindow(dialog::Window& window, int width, int height) {
    Fl_Window* shown = window.window;
    if (shown->resizable() == nullptr) return false;
    shown->resize(shown->x(), shown->y(), shown->w() + width, shown->h() + height);
    Fl::check();
    return true;
}

void wheel(dialog::Window& window, int x, int y, int notches) {
    // FLTK counts steps towards the user as positive.
    Fl::e_dx = 0;
    Fl::e_dy = -notches;
    send(window, FL_MOUSEWHEEL, 0, x, y);
}

bool tick(dialog::Window& window, int timer) {
    (void)window;
    if (current == nullptr) return false;
    current->awaitedTimer = timer;
    current->timerFired = false;
    // Every interval of the cases is well below a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!current->timerFired) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        Fl::wait(left);
    }
    current->awaitedTimer = 0;
    return current->timerFired;
}

bool hasEnded(dialog::Window& window) { return window.ended; }

std::optional<std::map<int, int>> runningTimers(dialog::Window& window) {
    std::map<int, int> timers;
    for (const auto& [id, record] : window.timers) timers[id] = static_cast<int>(std::lround(record->seconds * 1000));
    return timers;
}

bool mouseCaptured(dialog::Window& window) { return window.captured; }

// FLTK sets a window's cursor but has no call that reads it back.
std::optional<dialog::Cursor> currentCursor(dialog::Window&) { return std::nullopt; }

std::vector<dialog::TreeItem> treeChildren(dialog::Window& window, int id, dialog::TreeItem parent) {
    std::vector<dialog::TreeItem> children;
    Fl_Tree* tree = treeOf(window, id);
    if (tree == nullptr) return children;
    const Fl_Tree_Item* item = itemOf(tree, parent);
    for (int i = 0; i < item->children(); ++i) children.push_back(reinterpret_cast<dialog::TreeItem>(item->child(i)));
    return children;
}

bool treeExpanded(dialog::Window& window, int id, dialog::TreeItem item) {
    Fl_Tree* tree = treeOf(window, id);
    return tree != nullptr && itemOf(tree, item)->is_open();
}

bool treeHasChildrenMark(dialog::Window& window, int id, dialog::TreeItem item) {
    Fl_Tree* tree = treeOf(window, id);
    return tree != nullptr && itemOf(tree, item)->has_children();
}

std::optional<std::string> treeTipOver(dialog::Window& window, int id, dialog::TreeItem item) {
    auto* tree = dynamic_cast<dialog::KeyboardTree*>(treeOf(window, id));
    if (tree == nullptr) return std::string("<no tree>");
    // The rows get their places when the tree is drawn, once the window is
    // on the screen.
    const Fl_Tree_Item* row = itemOf(tree, item);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (row->h() == 0 && std::chrono::steady_clock::now() < deadline) {
        tree->redraw();
        Fl::wait(0.02);
    }
    send(window, FL_MOVE, FL_LEFT_MOUSE, row->label_x() + 2, row->y() + row->h() / 2);
    return tree->wholeLabelTip();
}

namespace {

// Draws the tree until the item has a place on the screen.
void drawUntilPlaced(Fl_Tree& tree, const Fl_Tree_Item& row) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        tree.redraw();
        Fl::wait(0.02);
    } while (row.h() == 0 && std::chrono::steady_clock::now() < deadline);
}

}  // namespace

std::optional<SidewaysScroll> treeScrollSideways(dialog::Window& window, int id, dialog::TreeItem item) {
    auto* tree = dynamic_cast<dialog::KeyboardTree*>(treeOf(window, id));
    if (tree == nullptr) return std::nullopt;
    const Fl_Tree_Item* row = itemOf(tree, item);
    drawUntilPlaced(*tree, *row);
    SidewaysScroll result;
    const int labelBefore = row->label_x();
    result.barShown = tree->sidewaysBar().visible() != 0;
    if (result.barShown) {
        auto& bar = const_cast<Fl_Scrollbar&>(tree->sidewaysBar());
        bar.value(bar.clamp(1 << 20));
        bar.do_callback();
        drawUntilPlaced(*tree, *row);
    }
    result.offset = tree->sidewaysOffset();
    result.labelMoved = labelBefore - row->label_x();
    const int x = tree->x() + tree->w() / 2;
    send(window, FL_PUSH, FL_LEFT_MOUSE, x, row->y() + row->h() / 2);
    send(window, FL_RELEASE, FL_LEFT_MOUSE, x, row->y() + row->h() / 2);
    result.clicked = reinterpret_cast<dialog::TreeItem>(tree->first_selected_item());
    return result;
}

bool hasOpenGl() { return true; }

}  // namespace varnol::contract
