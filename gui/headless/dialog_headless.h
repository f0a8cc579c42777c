// The headless dialog backend: no window is shown, every control keeps its
// state in memory, and a test plays the user. Before a dialog runs, the test
// queues a script; runModal delivers the init event, runs the script (which
// clicks, selects, scrolls, ticks timers, moves the mouse and looks at the
// controls), and closes the window when the script has not ended the dialog.
// Choosers and message boxes are recorded and answered from queued answers
// (a chooser without an answer is cancelled).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialog.h"

namespace varnol::dialog::headless {

// Plays one run of a dialog.
using Script = std::function<void(Window& window)>;
// Queues a script for the next runModal (dialogs that run with no script
// queued are closed right after their init event).
void queueScript(Script script);

// Forgets queued scripts and answers and every record below; windows become
// available again.
void reset();
// Makes windowsAvailable answer false with this reason (and runModal return kNotShown).
void setWindowsUnavailable(const std::string& reason);

// ---- what the user does (each call is delivered to the procedure at once;
// nothing happens after the dialog has ended) ----
void click(Window& window, int id);  // a push or radio button (automatic radio buttons check themselves)
void typeText(Window& window, int id, const std::string& text);  // replaces an edit's text, no event
// Replaces an edit's text as typing does: then editChanged when the edit has style::notifyChange.
void editText(Window& window, int id, const std::string& text);
void selectComboItem(Window& window, int id, int index);         // selects, then selectionChanged
void dropDown(Window& window, int id);
void selectTreeItem(Window& window, int id, TreeItem item);      // selects, then the notify event
void scroll(Window& window, int id, ScrollCode code, int position = 0);
// Fires a timer; false (and no event) when that timer is not running.
bool tick(Window& window, int timer);
void mouse(Window& window, EventKind kind, MouseButton button, int x, int y);
// Turns the wheel over (x, y) by notches (positive: away from the user).
void turnWheel(Window& window, int x, int y, int notches);
void paint(Window& window, int id);
// The user makes the window larger by width x height pixels; false (and
// nothing moves) when the dialog cannot be resized or for a negative size.
bool growWindow(Window& window, int width, int height);
void closeWindow(Window& window);

// ---- what the dialog shows ----
bool hasEnded(Window& window);
int endResult(Window& window);
const DialogTemplate& shownTemplate(Window& window);
// Running timers: id -> interval in milliseconds.
std::map<int, int> runningTimers(Window& window);
bool mouseCaptured(Window& window);
Cursor currentCursor(Window& window);
std::vector<TreeItem> treeChildren(Window& window, int id, TreeItem parent);  // kNoTreeItem: top level
std::string treeLabel(Window& window, int id, TreeItem item);
bool treeExpanded(Window& window, int id, TreeItem item);
bool treeHasChildrenMark(Window& window, int id, TreeItem item);
int treeItemCount(Window& window, int id);

// ---- OpenGL pictures ----
// Headless picture controls have no OpenGL unless a test provides a context
// (an offscreen one): then glCreateContext succeeds on picture controls,
// glMakeCurrent calls makeCurrent, and buffer swaps are counted. reset()
// removes the provider.
void provideGl(std::function<bool()> makeCurrent);
int glSwapCount(Window& window, int id);

// ---- modal helpers ----
enum class ChooserKind { openFile, saveFile, folder, colour };

struct ChooserRequest {
    ChooserKind kind;
    std::string title;  // empty for the colour chooser
    bool owned;         // an owner window was given
    std::string start;  // the folder it was asked to start in (empty: the current directory)
    uint32_t startColour = 0;  // the colour chooser: the colour it starts from
};

struct ShownMessage {
    std::string text;
    MessageIcon icon;
    bool owned;
};

// Answers for the next file or folder chooser, in order; nullopt cancels.
void answerChooser(std::optional<std::string> path);
// Answer for the next colour chooser; nullopt cancels.
void answerColour(std::optional<uint32_t> colour);
// Makes openWithDesktop fail so (a result without a failure: succeed again).
void failDesktopOpen(const platform::DesktopOpenResult& failure);
// Makes openWithDesktop run the system's opener instead.
void useSystemDesktopOpener(bool use);

const std::vector<ChooserRequest>& chooserRequests();
const std::vector<ShownMessage>& shownMessages();
const std::vector<std::string>& openedFiles();  // paths given to openWithDesktop, opened or not

// ---- progress of long work ----
struct ShownProgress {
    std::string title;
    std::string cancelText;              // the Cancel button's caption (empty: none)
    bool cancellable = false;
    bool owned = false;
    uint64_t steps = 0;                  // progressStep calls
    uint64_t lastDone = 0, lastTotal = 0;  // what the last step said
    bool cancelled = false;              // Cancel was pressed (see cancelProgressAt)
    bool ended = false;                  // progressEnd was called
};
// Presses Cancel of the next cancellable progress at its step-th step
// (1-based); progressStep answers true from then on.
void cancelProgressAt(uint64_t step);
const std::vector<ShownProgress>& shownProgress();

}  // namespace varnol::dialog::headless
