/*
 * Draws a one-line progress display that is rewritten in place, and works out its text and the
 * estimated time left. ProgressLine holds the state, and its output callbacks supply the clock,
 * the writing and the terminal width, so the drawing code touches no stream itself. beginProgress
 * must come first; updateProgress then redraws at most once per interval, and endProgress wipes
 * the line. shownWidth ties the steps together: it is the number of columns on screen that must be
 * blanked. ProgressScope drives the single line shared by the whole program on standard error.
 */
#include "app/progress.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <initializer_list>

#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/terminal.h"

namespace varnol {

namespace {

// Below 1024 the exact byte count is shown, above it one decimal: 1536 gives "1.5 KiB".
std::string sizeText(uint64_t bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
        return text;
    }
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // Stops at the last unit, so larger sizes show as big TiB numbers. Rounding comes after the
    // choice of unit, so 1048575 bytes read "1024.0 KiB" and not "1.0 MiB".
    while (value >= 1024.0 && unit + 1 < sizeof units / sizeof units[0]) {
        value /= 1024.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

// Cuts to whole seconds and shows hours only when there are some: 80000 ms gives "1:20", 3725000
// ms gives "1:02:05".
std::string timeText(uint64_t ms) {
    const uint64_t seconds = ms / 1000;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u", seconds / 3600,
                      static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    }
    return text;
}

void write(ProgressLine& line, const std::string& text) {
    if (line.output.write != nullptr) line.output.write(line.output.context, text);
}

// Without a clock the time stands still at 0, so the elapsed time reads 0:00.
uint64_t now(const ProgressLine& line) {
    return line.output.now != nullptr ? line.output.now(line.output.context) : 0;
}

// Every change of shownWidth goes through here, so the shown callback hears of each new width, and
// only when it differs.
void setShownWidth(ProgressLine& line, size_t width) {
    if (line.shownWidth == width) return;
    line.shownWidth = width;
    if (line.output.shown != nullptr) line.output.shown(line.output.context, width);
}

// Wipes what is on screen and leaves the cursor at the start of the line.
void wipe(ProgressLine& line) {
    if (line.shownWidth == 0) return;
    write(line, "\r" + std::string(line.shownWidth, ' ') + "\r");
    setShownWidth(line, 0);
}

// The widest line the terminal shows without wrapping: one column short of
// its width, so the cursor never lands past the last column.
size_t usableWidth(const ProgressLine& line) {
    // 80 columns allow 79 characters. An unknown width gives 0, which fittedProgressText takes as
    // no limit.
    const int columns = line.output.columns != nullptr ? line.output.columns(line.output.context) : 0;
    return columns > 1 ? static_cast<size_t>(columns - 1) : 0;
}

struct ProgressParts {
    std::string count;  // "12/340 entries"
    std::string shortCount;  // "12/340"
    std::string bytes;  // "1.2 MiB of 30.0 MiB"
    std::string elapsed;  // "0:03 elapsed"
    std::string left;   // "1:20 left"
};

// Empty parts are skipped together with their comma, so callers can list parts that may be
// unknown.
std::string joined(std::initializer_list<const std::string*> parts) {
    std::string text;
    for (const std::string* part : parts) {
        if (part->empty()) continue;
        if (!text.empty()) text += ", ";
        text += *part;
    }
    return text;
}

// Has two ways to clear the old line: with a beforeDraw callback it is wiped completely before
// other output appears, otherwise the new text overwrites it and only the surplus is blanked,
// which avoids flicker.
void draw(ProgressLine& line) {
    std::string text = "\r" + line.text;
    if (line.output.beforeDraw != nullptr) {
        // Lines waiting for the console go out first, on a line of their own.
        wipe(line);
        line.output.beforeDraw(line.output.context);
    } else if (line.shownWidth > line.text.size()) {
        // Blanks over what a longer line left, then back to the end of this one.
        const size_t extra = line.shownWidth - line.text.size();
        // Going from 30 characters to 24 adds 6 blanks and 6 backspaces, leaving the cursor right
        // after the new text.
        text += std::string(extra, ' ') + std::string(extra, '\b');
    }
    // An interrupt during the write wipes whichever of the two lines is wider.
    setShownWidth(line, std::max(line.shownWidth, line.text.size()));
    write(line, text);
    // The old tail is blank by now, so the width can shrink to that of the new text.
    setShownWidth(line, line.text.size());
}

}  // namespace

// Assumes the rate so far continues, going by bytes when known and by entries otherwise. With 25
// of 100 bytes done after 1000 ms, the result is 1000 * 0.75 / 0.25 = 3000 ms; the 0.5 rounds to
// the nearest. The tests keep the fraction above 0 and below 1, so the division is never by zero.
// It returns 0 both for finished and for unknown.
uint64_t remainingMs(uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal, uint64_t elapsedMs) {
    double fraction = 0.0;
    if (bytesTotal > 0 && bytesDone > 0) {
        if (bytesDone >= bytesTotal) return 0;
        fraction = static_cast<double>(bytesDone) / static_cast<double>(bytesTotal);
    } else if (total > 0 && done > 0) {
        if (done >= total) return 0;
        fraction = static_cast<double>(done) / static_cast<double>(total);
    } else {
        return 0;
    }
    return static_cast<uint64_t>(static_cast<double>(elapsedMs) * (1.0 - fraction) / fraction + 0.5);
}

namespace {

ProgressParts progressParts(uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal,
                            uint64_t elapsedMs) {
    ProgressParts parts;
    char count[64];
    if (total > 0) {
        std::snprintf(count, sizeof count, "%" PRIu64 "/%" PRIu64, done, total);
    } else {
        std::snprintf(count, sizeof count, "%" PRIu64, done);
    }
    if (total > 0 || done > 0) {
        parts.shortCount = count;
        parts.count = parts.shortCount + " entries";
    }
    if (bytesDone > 0 || bytesTotal > 0) {
        parts.bytes = sizeText(bytesDone);
        if (bytesTotal > 0) parts.bytes += " of " + sizeText(bytesTotal);
    }
    parts.elapsed = timeText(elapsedMs) + " elapsed";
    // The same conditions as in remainingMs. They are needed here because its 0 can also mean
    // unknown, which must not be shown as "0:00 left".
    const bool knowable = (bytesTotal > 0 && bytesDone > 0) || (total > 0 && done > 0);
    if (knowable) parts.left = timeText(remainingMs(done, total, bytesDone, bytesTotal, elapsedMs)) + " left";
    return parts;
}

}  // namespace

std::string progressText(uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal, uint64_t elapsedMs) {
    const ProgressParts p = progressParts(done, total, bytesDone, bytesTotal, elapsedMs);
    return joined({&p.count, &p.bytes, &p.elapsed, &p.left});
}

// Tries the candidates from fullest to shortest and takes the first that fits. "12/340 entries,
// 1.2 MiB of 30.0 MiB, 0:03 elapsed, 1:20 left" has 60 characters, so at width 50 the elapsed time
// is dropped, which leaves 46.
std::string fittedProgressText(uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal,
                               uint64_t elapsedMs, size_t width) {
    const ProgressParts p = progressParts(done, total, bytesDone, bytesTotal, elapsedMs);
    const std::string candidates[] = {
        joined({&p.count, &p.bytes, &p.elapsed, &p.left}),
        joined({&p.count, &p.bytes, &p.left}),
        joined({&p.count, &p.left}),
        joined({&p.shortCount, &p.left}),
        joined({&p.shortCount}),
    };
    if (width == 0) return candidates[0];
    for (const std::string& text : candidates) {
        if (!text.empty() && text.size() <= width) return text;
    }
    // Nothing fits, so the text is cut. With no entry count at all, the time left is cut instead,
    // and the result may be empty.
    const std::string& shortest = candidates[4].empty() ? candidates[2] : candidates[4];
    return shortest.substr(0, width);
}

void beginProgress(ProgressLine& line) {
    line.active = true;
    line.startedAt = now(line);
    line.drawnAt = line.startedAt;
    line.drawnOnce = false;
    // Forgets the old width without wiping, so a line still on screen has to be ended before a new
    // one begins.
    setShownWidth(line, 0);
    line.text.clear();
}

void updateProgress(ProgressLine& line, uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal) {
    if (!line.active) return;
    const uint64_t at = now(line);
    // The first update is always drawn; later ones inside the interval are dropped, not queued.
    if (line.drawnOnce && at - line.drawnAt < line.interval) return;
    line.text = fittedProgressText(done, total, bytesDone, bytesTotal, at - line.startedAt, usableWidth(line));
    line.drawnAt = at;
    line.drawnOnce = true;
    draw(line);
}

// Leaves active and text alone, so that showProgressAgain can bring the same line back after other
// output.
void hideProgress(ProgressLine& line) { wipe(line); }

void showProgressAgain(ProgressLine& line) {
    // Redraws the last text without recomputing it. The width test makes a call on a visible line
    // do nothing.
    if (line.active && line.drawnOnce && line.shownWidth == 0) draw(line);
}

void endProgress(ProgressLine& line) {
    wipe(line);
    line.active = false;
}

ProgressLine& standardErrorProgress() {
    static ProgressLine line = [] {
        ProgressLine made;
        made.output.now = [](void*) -> uint64_t {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        };
        made.output.write = [](void*, const std::string& text) {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        };
        // Decides which way draw works: standard output needs flushing between redraws only when
        // it shares the screen with this line.
        if (platform::standardOutputIsTerminal()) {
            made.output.beforeDraw = [](void*) { std::fflush(stdout); };
        }
        made.output.columns = [](void*) { return platform::standardErrorColumns(); };
        made.output.shown = [](void*, size_t width) { platform::wipeLineOnInterrupt(static_cast<int>(width)); };
        return made;
    }();
    return line;
}

ProgressScope::ProgressScope() {
    // When standard error is not a terminal the line stays inactive and updates do nothing. The
    // line is shared, so a second scope would restart it and either one's end would end it.
    if (platform::standardErrorIsTerminal()) beginProgress(standardErrorProgress());
}

ProgressScope::~ProgressScope() { end(); }

void ProgressScope::update(uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal) {
    if (!ended_) updateProgress(standardErrorProgress(), done, total, bytesDone, bytesTotal);
}

void ProgressScope::end() {
    // Makes a second call harmless, as the destructor calls end() again after an explicit one.
    if (ended_) return;
    ended_ = true;
    ProgressLine& line = standardErrorProgress();
    if (line.active) endProgress(line);
}

bool ProgressScope::active() const { return !ended_ && standardErrorProgress().active; }

}  // namespace varnol
