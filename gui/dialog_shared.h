// Pieces of dialog behaviour that every backend shares, so that the real
// windows and the headless ones agree.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "gui/dialog.h"
#include "gui/dialog_template.h"

namespace varnol::dialog {

// Where a sorted drop-down list puts a new item: after every item that
// compares less or equal, ignoring the case of ASCII letters.
int sortedInsertPosition(const std::vector<std::string>& items, const std::string& text);

// A caption or message with its "\r\n" and lone "\r" line breaks made "\n".
std::string withNewlines(const std::string& text);

// The ids of the radio buttons in the same group as id: the radio buttons
// next to it in template order, from the one marked style::group (or the
// first after another kind of control) up to the next group.
std::vector<int> radioGroupOf(const DialogTemplate& dialog, int id);

// How wide a static text may grow to the right, in dialog units, for a
// caption longer than the one the layout was drawn for (another language):
// up to the next control that shares its rows and starts at or after its
// right edge, or the dialog's right margin; a group box around it does not
// count. Never less than its own width.
int staticTextRoom(const DialogTemplate& dialog, const ControlTemplate& control);

// Pixels per dialog unit, as the system derives them from the dialog font:
// a quarter of the average character width, an eighth of the character height.
struct DialogUnits {
    double x = 1.5;
    double y = 1.625;
};
inline int unitsToPixelsX(const DialogUnits& units, int value) { return static_cast<int>(value * units.x + 0.5); }
inline int unitsToPixelsY(const DialogUnits& units, int value) { return static_cast<int>(value * units.y + 0.5); }

// When the progress window of long work shows and answers: not before the
// work has gone on for 400 ms, so short work shows nothing, and then at most
// every 50 ms, so the windows cost the work little.
class ProgressPace {
public:
    enum class Turn {
        skip,    // nothing to do at this step
        show,    // the window should appear now (and then be updated)
        update,  // move the bar and let the windows answer
    };
    // The work starts now.
    void begin();
    // What this step does, given whether the window is shown already.
    Turn turn(bool shown);

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point began_;
    Clock::time_point answered_;
};

// Whether the user can make the dialog larger: some control takes the room.
bool isResizable(const DialogTemplate& dialog);
// Where a control placed at start (in the dialog's size at the start) goes
// when the dialog has grown by grownWidth x grownHeight pixels.
Rect grownRect(const Rect& start, uint32_t styles, int grownWidth, int grownHeight);

// Hands the texts of its own windows to the backend (each backend has one;
// called by setStockTexts).
void applyStockTexts(const StockTexts& texts);

}  // namespace varnol::dialog
