/*
 * Computes the dialog behaviour that does not depend on a windowing system: item order, line
 * breaks, radio groups, caption room, resizing and the pace of progress. Its functions work on the
 * templates, strings and rectangles passed to them. State lives in two places: a ProgressPace,
 * which needs begin() before turn(), and the one StockTexts of the process, which setStockTexts
 * stores and then passes to the backend.
 */
#include "gui/dialog_shared.h"

#include <algorithm>

namespace varnol::dialog {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned bytes, so UTF-8 bytes above 127 sort after ASCII even where char is
        // signed.
        return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
    });
}

}  // namespace

// The items must already be in this order, as the search is binary. With "apple" and "Banana" in
// the list, "banana" gets position 2, after its equal.
int sortedInsertPosition(const std::vector<std::string>& items, const std::string& text) {
    const auto place = std::upper_bound(items.begin(), items.end(), text, lessIgnoringCase);
    return static_cast<int>(place - items.begin());
}

std::string withNewlines(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result.push_back('\n');
            // "\r\n" is one break: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

std::vector<int> radioGroupOf(const DialogTemplate& dialog, int id) {
    std::vector<int> members;
    bool found = false;
    for (const ControlTemplate& control : dialog.controls) {
        const bool radio = control.kind == ControlKind::radioButton;
        if (!radio || (control.styles & style::group) != 0) {
            // A group ends here. If it held id it is the answer, else collecting starts again; an
            // id never met gives an empty list.
            if (found) break;
            members.clear();
        }
        if (radio) {
            members.push_back(control.id);
            if (control.id == id) found = true;
        }
    }
    if (!found) members.clear();
    return members;
}

int staticTextRoom(const DialogTemplate& dialog, const ControlTemplate& control) {
    constexpr int kMargin = 4;
    constexpr int kGap = 2;
    int limit = dialog.width - kMargin;
    const int right = control.x + control.width;
    for (const ControlTemplate& other : dialog.controls) {
        if (&other == &control) continue;
        const bool sharesRows = other.y < control.y + control.height && control.y < other.y + other.height;
        if (!sharesRows || other.x < right) continue;
        // In a dialog 200 wide, a text at 10 with width 40 and a neighbour at 90 gets min(196, 88)
        // - 10 = 78.
        limit = std::min(limit, other.x - kGap);
    }
    return std::max(control.width, limit - control.x);
}

void ProgressPace::begin() {
    began_ = Clock::now();
    answered_ = began_;
}

ProgressPace::Turn ProgressPace::turn(bool shown) {
    constexpr auto kDelay = std::chrono::milliseconds(400);
    constexpr auto kAnswer = std::chrono::milliseconds(50);
    const Clock::time_point now = Clock::now();
    if (now - answered_ < kAnswer) return Turn::skip;
    // Noted even while the window is still hidden, so the 400 ms are checked at most every 50 ms:
    // after a check at 380 ms, a step at 410 is skipped and one at 435 shows the window.
    answered_ = now;
    if (shown) return Turn::update;
    return now - began_ < kDelay ? Turn::skip : Turn::show;
}

namespace {
StockTexts& currentStockTexts() {
    static StockTexts texts;
    return texts;
}
}  // namespace

void setStockTexts(const StockTexts& texts) {
    currentStockTexts() = texts;
    applyStockTexts(texts);
}

const StockTexts& stockTexts() { return currentStockTexts(); }

bool isResizable(const DialogTemplate& dialog) {
    constexpr uint32_t anchors = style::stretchWidth | style::stretchHeight | style::followRight | style::followBottom;
    for (const ControlTemplate& control : dialog.controls) {
        if ((control.styles & anchors) != 0) return true;
    }
    return false;
}

// Works from the starting rectangle, not the current one, so repeated resizing adds up no error. A
// width of 100 with stretchWidth becomes 130 after growing by 30.
Rect grownRect(const Rect& start, uint32_t styles, int grownWidth, int grownHeight) {
    Rect rect = start;
    if ((styles & style::followRight) != 0) rect.x += grownWidth;
    if ((styles & style::followBottom) != 0) rect.y += grownHeight;
    if ((styles & style::stretchWidth) != 0) rect.width += grownWidth;
    if ((styles & style::stretchHeight) != 0) rect.height += grownHeight;
    return rect;
}

}  // namespace varnol::dialog
