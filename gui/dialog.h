// Modal dialogs built from the templates (gui/dialog_template.h), behind one narrow API
// that every windowing backend implements (one file set per backend: real
// windows, and a headless one for tests). A dialog's logic is a procedure that
// receives events (initialisation, commands, notifications, scrolling, timer
// ticks, mouse buttons and moves, painting, closing) and works on the
// controls through their template ids. Every text is UTF-8.
//
// The calls below are only valid on a running dialog (inside its procedure),
// with the ids of its template; an id the template does not have is ignored
// and reads as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/dialog_template.h"
#include "platform/desktop_open.h"

namespace varnol::dialog {

// A running dialog. The backend owns it; the procedure receives it.
class Window;

// The result of closing a dialog's window (and of its "終了" buttons).
constexpr int kCloseResult = 8;
// What runModal returns when no window can be shown at all (no display).
constexpr int kNotShown = -1;

enum class EventKind {
    init,       // the controls exist; fill them
    command,    // a control was used: see notification
    notify,     // the tree's selection changed: see item
    scroll,     // the horizontal scroll bar was used: see scrollCode
    timer,      // a timer set with setTimer fired: see timer
    mouseDown,  // a mouse button went down over the dialog: see button, x, y
    mouseUp,
    mouseMove,  // the mouse moved over the dialog, or anywhere while captured
    mouseWheel, // the wheel turned over the dialog: see wheel, x, y
    paint,      // a picture control must be drawn again: see control
    close,      // the window's close box or Escape
};

enum class Notification {
    none,
    clicked,             // push button, radio button
    selectionChanged,    // drop-down list: the user picked an item (the selected one again included)
    dropDown,            // drop-down list: the list is about to open
    treeSelectionChanged,
    editChanged,         // an edit with style::notifyChange: its text changed
};

enum class ScrollCode { lineLeft, lineRight, pageLeft, pageRight, thumbTrack, thumbPosition, endScroll };

enum class MouseButton { none, left, middle, right };

enum class Cursor { arrow, verticalResize, move };

enum class MessageIcon { none, information, warning, error };

// A tree item. Handles stay valid while the dialog runs; 0 is no item.
using TreeItem = std::uintptr_t;
constexpr TreeItem kNoTreeItem = 0;

struct Event {
    EventKind kind = EventKind::init;
    int control = 0;  // command, notify, scroll, paint: the control's id
    Notification notification = Notification::none;
    TreeItem item = kNoTreeItem;  // treeSelectionChanged: the newly selected item
    ScrollCode scrollCode = ScrollCode::endScroll;
    int scrollPosition = 0;       // thumbTrack, thumbPosition: where the thumb is
    int timer = 0;                // timer: its id
    MouseButton button = MouseButton::none;
    int x = 0, y = 0;             // mouse: pixels from the dialog's top-left client corner
    int wheel = 0;                // mouseWheel: notches, positive when turned away from the user
};

// Called for every event; answers whether it handled it. An unhandled close
// ends the dialog with kCloseResult.
using Procedure = std::function<bool(Window& window, const Event& event)>;

// False when this backend cannot show windows here (reason: one line saying why).
bool windowsAvailable(std::string& reason);

// The colour of the dialogs' face here, as a Windows colour value (red in the
// low byte, then green, then blue): the toolkit's background on Linux (a
// light grey, 192 in each), the system's button face on Windows.
uint32_t faceColour();

// Shows the dialog modally and runs it until the procedure calls endDialog;
// returns that result, or kNotShown when no window could be shown.
int runModal(const DialogTemplate& dialogTemplate, const Procedure& procedure);
void endDialog(Window& window, int result);

// ---- any control ----
void setText(Window& window, int id, const std::string& text);  // edits and captions; "\r\n" breaks lines
std::string text(Window& window, int id);
void enable(Window& window, int id, bool enabled);
bool isEnabled(Window& window, int id);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;  // pixels, relative to the dialog's client area
};
Rect controlRect(Window& window, int id);
// Changes a control's size in pixels without moving its top-left corner.
void resizeControl(Window& window, int id, int width, int height);

// ---- buttons ----
void setChecked(Window& window, int id, bool checked);  // radio buttons
bool isChecked(Window& window, int id);
// Checks id and clears every other radio button from first to last.
void checkRadioButton(Window& window, int first, int last, int id);
// The pressed look of a push button, kept until changed (a pair of buttons
// can show which of two states is on).
void setPushed(Window& window, int id, bool pushed);
bool isPushed(Window& window, int id);

// ---- drop-down lists ----
void comboClear(Window& window, int id);
// Adds an item (in text order when the list is sorted, else last); returns its position.
int comboAdd(Window& window, int id, const std::string& text);
int comboCount(Window& window, int id);
void comboSelect(Window& window, int id, int index);  // -1 selects nothing
int comboSelection(Window& window, int id);            // -1 when nothing is selected
std::string comboText(Window& window, int id);         // the selected item's text, or empty
std::string comboItemText(Window& window, int id, int index);
// The height of the opened list in pixels (controlRect gives the closed
// control); the template's height at the start.
int comboDropHeight(Window& window, int id);
void setComboDropHeight(Window& window, int id, int height);

// ---- horizontal scroll bar ----
void setScrollRange(Window& window, int id, int minimum, int maximum);
void setScrollPosition(Window& window, int id, int position);
int scrollPosition(Window& window, int id);

// ---- tree ----
// Appends an item after the parent's last child (kNoTreeItem: at the top
// level). hasChildren shows the expand button before any child exists.
TreeItem treeInsert(Window& window, int id, TreeItem parent, const std::string& label, bool hasChildren);
void treeExpand(Window& window, int id, TreeItem item);
TreeItem treeSelection(Window& window, int id);
// Removes every item; their handles are then no longer valid and nothing is selected.
void treeClear(Window& window, int id);

// ---- timers (their ticks arrive as timer events) ----
void setTimer(Window& window, int timer, int milliseconds);  // replaces a running timer of that id
void killTimer(Window& window, int timer);

// ---- mouse ----
// While captured, moves and button releases outside the dialog still arrive.
void captureMouse(Window& window);
void releaseMouse(Window& window);
void setCursor(Window& window, Cursor cursor);

// ---- OpenGL picture control (RGBA, 24 colour bits, 8 depth bits, double buffered) ----
// Creates the context of a picture control. False when there is no OpenGL here.
bool glCreateContext(Window& window, int id);
// Makes the context current for drawing; false when it cannot be used.
bool glMakeCurrent(Window& window, int id);
void glSwapBuffers(Window& window, int id);
void glReleaseCurrent(Window& window, int id);
void glDeleteContext(Window& window, int id);

// ---- texts of the backend's own windows ----
// The buttons and labels of the message boxes, choosers and progress window
// that the backend builds itself, in the language of the dialogs. A backend
// whose system draws these windows in the system's language uses none of
// them. Empty texts keep the backend's own.
struct StockTexts {
    std::string ok, cancel, yes, no, close;
    // the file chooser
    std::string fileName, show, allFiles, customFilter, favorites, addFavorite, manageFavorites, fileSystems,
        newFolder, newFolderTooltip, preview, save, showHidden, existingFile;
};
void setStockTexts(const StockTexts& texts);
const StockTexts& stockTexts();

// ---- modal helpers (owner: the dialog, or none) ----
void messageBox(Window* owner, const std::string& text, MessageIcon icon);  // "\r" breaks lines
// File choosers: path gives the folder to start in (empty: the current
// directory) and receives the chosen file or folder; false when the user
// cancels. They never change the current directory, so each dialog keeps
// the folder its last chooser left off in and passes it to the next.
bool chooseOpenFile(Window* owner, const std::string& title, std::string& path);
bool chooseSaveFile(Window* owner, const std::string& title, std::string& path);
bool chooseFolder(Window* owner, const std::string& title, std::string& path);
// colour and the 16 custom colours are 0x00BBGGRR; false when cancelled.
// title: the chooser's title where the system's chooser shows one.
bool chooseColour(Window* owner, uint32_t& colour, uint32_t customColours[16],
                  const std::string& title = "色の設定");
// Opens a file with the desktop's application for its type
// (platform::openWithDesktopApplication), or tells why it could not.
platform::DesktopOpenResult openWithDesktop(const std::string& path);

// ---- progress of long work done inside a procedure ----
// A small window over the owner with a bar, and a Cancel button captioned
// cancelText when the work can stop cleanly (empty: it cannot, and there is
// no button). It appears only once the work has gone on for a moment, so
// short work shows nothing; one progress runs at a time.
void progressBegin(Window* owner, const std::string& title, const std::string& cancelText);
// The work is at done of total: moves the bar and lets the windows answer.
// True once Cancel has been pressed.
bool progressStep(Window* owner, uint64_t done, uint64_t total);
void progressEnd(Window* owner);

// ---- pictures the windowing system decodes ----
// A JPEG picture in memory as RGBA pixels (rows top to bottom), where the
// system has a decoder; false otherwise or when the bytes do not decode.
bool decodePicture(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba);

}  // namespace varnol::dialog
