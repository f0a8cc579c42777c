// The progress line of long commands: one line on standard error with the
// entries done of all, the bytes, the time taken and the time left, drawn
// again in place at most every few hundred milliseconds and wiped at the
// end. It is drawn only when standard error is a terminal, so redirected
// output never holds it; console lines printed meanwhile (console.h) wipe it
// first and draw it again after.
#pragma once

#include <cstdint>
#include <string>

namespace varnol {

// Where a line is drawn and what time it is: a plain record, so tests give a
// fake clock and a string sink.
struct ProgressOutput {
    void* context = nullptr;
    uint64_t (*now)(void* context) = nullptr;                    // milliseconds, never going back
    void (*write)(void* context, const std::string& text) = nullptr;  // the terminal
    // Before the line is drawn: lets the console's pending lines out first.
    void (*beforeDraw)(void* context) = nullptr;
    // The terminal's width in columns, 0 when it is not known: the line is
    // kept shorter than that, so it never wraps.
    int (*columns)(void* context) = nullptr;
    // The columns the line takes on screen now (0: none), each time that
    // changes: what an interrupt must wipe.
    void (*shown)(void* context, size_t width) = nullptr;
};

struct ProgressLine {
    ProgressOutput output;
    uint64_t interval = 200;  // milliseconds between two drawings
    bool active = false;      // between beginProgress and endProgress
    uint64_t startedAt = 0;
    uint64_t drawnAt = 0;
    bool drawnOnce = false;
    size_t shownWidth = 0;  // the columns the line takes on screen now; 0: none shown
    std::string text;       // the latest line, drawn or not
};

// The text of the line: "12/340 entries, 1.2 MiB of 30.0 MiB, 0:03 elapsed,
// 1:20 left". Without a total the entries are counted alone; without bytes
// they are left out; the time left is known once something is done.
std::string progressText(uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal, uint64_t elapsedMs);
// The same shortened to at most width columns (0: no limit), the least
// important parts left out first: the time taken, then the bytes, then the
// word "entries"; what still does not fit is cut.
std::string fittedProgressText(uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal,
                               uint64_t elapsedMs, size_t width);
// The time left, in milliseconds, at the rate so far (by bytes when they are
// counted, else by entries); nothing done yet or nothing left gives 0.
uint64_t remainingMs(uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal, uint64_t elapsedMs);

void beginProgress(ProgressLine& line);
// Records the state and draws it when the line has not been drawn yet, or
// the interval has passed since it last was.
void updateProgress(ProgressLine& line, uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal);
// Wipes the line from the screen (for a console line), and draws it again.
void hideProgress(ProgressLine& line);
void showProgressAgain(ProgressLine& line);
// Wipes the line for good.
void endProgress(ProgressLine& line);

// The process's line on standard error, active only when standard error is
// a terminal; console lines wipe and redraw it.
ProgressLine& standardErrorProgress();

// Keeps the standard error line for one command: begun on construction,
// wiped on destruction.
class ProgressScope {
public:
    ProgressScope();
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    void update(uint64_t done, uint64_t total, uint64_t bytesDone = 0, uint64_t bytesTotal = 0);
    void end();
    // True while the line is kept (standard error is a terminal): only then
    // is it worth counting what the work will take.
    bool active() const;

private:
    bool ended_ = false;
};

}  // namespace varnol
