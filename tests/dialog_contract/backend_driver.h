// Plays the user of a running dialog on one backend of the dialog layer. The
// behaviour cases (dialog_contract_test.cpp) are written once against these
// calls; each backend's test program links one implementation:
//   driver_headless.cpp  the headless backend's own script calls
//   driver_fltk.cpp      FLTK's event handling, under an X server the program starts
//   driver_win32.cpp     the system's messages, in a Windows build under Wine
// A real backend shows its window and runs its own event loop; the script
// runs from that loop once the init event has been handled, and the window is
// closed as by its close box when the script has not ended the dialog.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialog.h"

namespace varnol::contract {

using Script = std::function<void(dialog::Window& window)>;

// The backend's name, for messages.
const char* backendName();

// Called before and after every case: forgets what an earlier case left.
void reset();

// Runs the dialog with the script playing the user; returns runModal's result.
int run(const dialog::DialogTemplate& dialogTemplate, const dialog::Procedure& procedure, const Script& script);

// A click on a push or radio button, as a user makes it: a disabled control
// does not get it.
void click(dialog::Window& window, int id);
// The user picks a tree item.
void selectTreeItem(dialog::Window& window, int id, dialog::TreeItem item);
// A mouse button or move over the dialog, at pixels from its client area's
// top-left corner.
void mouse(dialog::Window& window, dialog::EventKind kind, dialog::MouseButton button, int x, int y);
// The user makes the window larger by width x height pixels; false when it
// cannot be resized.
bool growWindow(dialog::Window& window, int width, int height);
// The wheel turned by notches (positive: away from the user) over that point.
void wheel(dialog::Window& window, int x, int y, int notches);

// Lets the timer fire once; false (and no event) when it does not fire. The
// procedure sees a timer's tick only through this call: where time runs by
// itself, ticks that come while no case waits for them are not passed on.
bool tick(dialog::Window& window, int timer);

// ---- what the dialog shows ----
bool hasEnded(dialog::Window& window);
// Running timers (id -> interval in milliseconds); nullopt where the system
// keeps no list of them that can be read.
std::optional<std::map<int, int>> runningTimers(dialog::Window& window);
bool mouseCaptured(dialog::Window& window);
// The cursor the dialog set; nullopt where the toolkit cannot tell it.
std::optional<dialog::Cursor> currentCursor(dialog::Window& window);
std::vector<dialog::TreeItem> treeChildren(dialog::Window& window, int id, dialog::TreeItem parent);
bool treeExpanded(dialog::Window& window, int id, dialog::TreeItem item);
bool treeHasChildrenMark(dialog::Window& window, int id, dialog::TreeItem item);
// The mouse comes to rest on the item's label: the tooltip the tree then
// shows (empty: none). nullopt where the tree does no such thing itself:
// the system's tree scrolls sideways and shows a cut label whole on its own,
// and the headless one draws nothing.
std::optional<std::string> treeTipOver(dialog::Window& window, int id, dialog::TreeItem item);
// The toolkit's tree scrolls sideways with a bar of its own: whether the bar
// shows, how far the bar moves the items once scrolled to its end, how far
// item's label moved on the screen, and the item a click in the middle of
// the tree then selects on item's row. nullopt where the system's tree does
// this itself, or nothing is drawn.
struct SidewaysScroll {
    bool barShown = false;
    int offset = 0;
    int labelMoved = 0;
    dialog::TreeItem clicked = dialog::kNoTreeItem;
};
std::optional<SidewaysScroll> treeScrollSideways(dialog::Window& window, int id, dialog::TreeItem item);

// Whether picture controls get an OpenGL context here: none on the headless
// backend (no test gives it one), real ones in the windows.
bool hasOpenGl();

}  // namespace varnol::contract
