// The contract's user on the headless backend: its own script calls.
#include "dialog_contract/backend_driver.h"
#include "gui/headless/dialog_headless.h"

namespace varnol::contract {

const char* backendName() { return "headless"; }

// The backend holds state outside any window, such as the script that run queues before a window
// exists; the FLTK and Win32 drivers leave this body empty.
void reset() { dialog::headless::reset(); }

// The script is queued first because runModal comes back only with the dialog's result, too late
// to play the user. The procedure goes in unwrapped: no filter holds back timer events here, as
// the other two drivers need while real time runs.
int run(const dialog::DialogTemplate& dialogTemplate, const dialog::Procedure& procedure, const Script& script) {
    dialog::headless::queueScript(script);
    return dialog::runModal(dialogTemplate, procedure);
}

void click(dialog::Window& window, int id) { dialog::headless::click(window, id); }

void selectTreeItem(dialog::Window& window, int id, dialog::TreeItem item) {
    dialog::headless::selectTreeItem(window, id, item);
}

void mouse(dialog::Window& window, dialog::EventKind kind, dialog::MouseButton button, int x, int y) {
    dialog::headless::mouse(window, kind, button, x, y);
}

bool growWindow(dialog::Window& window, int width, int height) {
    return dialog::headless::growWindow(window, width, height);
}

// The sign passes unchanged, positive meaning away from the user; the FLTK driver has to negate
// it, so 1 notch becomes -1 there.
void wheel(dialog::Window& window, int x, int y, int notches) { dialog::headless::turnWheel(window, x, y, notches); }

bool tick(dialog::Window& window, int timer) { return dialog::headless::tick(window, timer); }

bool hasEnded(dialog::Window& window) { return dialog::headless::hasEnded(window); }

// Keys are timer ids and values milliseconds, the unit to which the FLTK driver converts its
// seconds (0.25 becomes 250).
std::optional<std::map<int, int>> runningTimers(dialog::Window& window) {
    return dialog::headless::runningTimers(window);
}

bool mouseCaptured(dialog::Window& window) { return dialog::headless::mouseCaptured(window); }

std::optional<dialog::Cursor> currentCursor(dialog::Window& window) { return dialog::headless::currentCursor(window); }

std::vector<dialog::TreeItem> treeChildren(dialog::Window& window, int id, dialog::TreeItem parent) {
    return dialog::headless::treeChildren(window, id, parent);
}

bool treeExpanded(dialog::Window& window, int id, dialog::TreeItem item) {
    return dialog::headless::treeExpanded(window, id, item);
}

bool treeHasChildrenMark(dialog::Window& window, int id, dialog::TreeItem item) {
    return dialog::headless::treeHasChildrenMark(window, id, item);
}

// Neither call looks at its arguments: nullopt is the answer for every id and item, as on Win32.
std::optional<std::string> treeTipOver(dialog::Window&, int, dialog::TreeItem) { return std::nullopt; }
std::optional<SidewaysScroll> treeScrollSideways(dialog::Window&, int, dialog::TreeItem) { return std::nullopt; }

bool hasOpenGl() { return false; }

}  // namespace varnol::contract
