// The progress line's drawing on a fake clock and a string sink: its text,
// the time-left estimate, the rate limit, and how it is wiped for console
// lines and at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/progress.h"

namespace varnol {

namespace {

// The terminal that the callbacks see through their context pointer. Time is in milliseconds and
// moves only when a test sets it. Output piles up in written, so a test clears it before a step
// whose output it wants to see alone.
struct FakeTerminal {
    uint64_t now = 0;
    std::string written;
    int flushes = 0;  // beforeDraw calls
};

// The line keeps the address of terminal, not a copy, so the terminal must outlive the line. The
// callbacks capture nothing and reach it through context alone.
ProgressLine lineOn(FakeTerminal& terminal, bool flushFirst = false) {
    ProgressLine line;
    line.output.context = &terminal;
    line.output.now = [](void* context) { return static_cast<FakeTerminal*>(context)->now; };
    line.output.write = [](void* context, const std::string& text) {
        static_cast<FakeTerminal*>(context)->written += text;
    };
    // Left unset unless asked for, because it changes the output: with it, a shown line is wiped
    // before the next drawing, and without it the new text goes straight over the old.
    if (flushFirst) line.output.beforeDraw = [](void* context) { ++static_cast<FakeTerminal*>(context)->flushes; };
    return line;
}

// The blanks cover the old text, and the second carriage return puts the cursor back in the first
// column. width counts text columns only, without the carriage return that starts a drawing.
std::string wipeOf(size_t width) { return "\r" + std::string(width, ' ') + "\r"; }

// A zero total means the total is unknown. label becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct TextCase {
    const char* label;
    uint64_t done, total, bytesDone, bytesTotal, elapsedMs;
    const char* expected;
};

class ProgressText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProgressText, SaysEntriesBytesAndTimes) {
    const TextCase& c = GetParam();
    EXPECT_EQ(progressText(c.done, c.total, c.bytesDone, c.bytesTotal, c.elapsedMs), c.expected);
}

// Time left is the time taken times what remains, divided by what is done. With 1 of 4 MiB in 2 s
// that gives 6 s, where 30 of 40 entries would give under one. Fractions of a second are dropped:
// 488 bytes left after 512 in 1 s is 953 ms, shown as 0:00. Hours have no upper limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressText,
    ::testing::Values(
        TextCase{"nothingDoneYet", 0, 40, 0, 0, 0, "0/40 entries, 0:00 elapsed"},
        TextCase{"entriesOnly", 10, 40, 0, 0, 3000, "10/40 entries, 0:03 elapsed, 0:09 left"},
        TextCase{"bytesDecideTheTimeLeft", 30, 40, 1024 * 1024, 4 * 1024 * 1024, 2000,
                 "30/40 entries, 1.0 MiB of 4.0 MiB, 0:02 elapsed, 0:06 left"},
        TextCase{"smallSizesInBytes", 1, 2, 512, 1000, 1000, "1/2 entries, 512 B of 1000 B, 0:01 elapsed, 0:00 left"},
        TextCase{"kibAndGib", 1, 2, 1536, 3ull << 30, 65000,
                 "1/2 entries, 1.5 KiB of 3.0 GiB, 1:05 elapsed, 37865:13:35 left"},
        TextCase{"noTotalCountsAlone", 7, 0, 2048, 0, 61000, "7 entries, 2.0 KiB, 1:01 elapsed"},
        TextCase{"bytesWithoutEntries", 0, 0, 5 * 1024 * 1024, 10 * 1024 * 1024, 3600000,
                 "5.0 MiB of 10.0 MiB, 1:00:00 elapsed, 1:00:00 left"},
        TextCase{"allDone", 40, 40, 100, 100, 5000, "40/40 entries, 100 B of 100 B, 0:05 elapsed, 0:00 left"}),
    [](const auto& info) { return std::string(info.param.label); });

// The line shortened to a width: the time taken goes first, then the bytes,
// then the word "entries"; what still does not fit is cut.
struct FitCase {
    const char* label;
    uint64_t done, total, bytesDone, bytesTotal;
    // Columns available, where 0 means no limit.
    size_t width;
    const char* expected;
};

class FittedProgressText : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedProgressText, DropsTheLeastImportantPartsFirst) {
    const FitCase& c = GetParam();
    const std::string text = fittedProgressText(c.done, c.total, c.bytesDone, c.bytesTotal, 2000, c.width);
    EXPECT_EQ(text, c.expected);
    if (c.width > 0) {
        EXPECT_LE(text.size(), c.width);
    }
}

// The whole line takes 58 columns, so 57 is the first width that loses a part. Without the time
// taken it needs 44, without the bytes 24, and without the word "entries" 16, so each width below
// falls between two of these steps.
INSTANTIATE_TEST_SUITE_P(
    Cases, FittedProgressText,
    ::testing::Values(
        FitCase{"noLimit", 30, 40, 1 << 20, 4 << 20, 0, "30/40 entries, 1.0 MiB of 4.0 MiB, 0:02 elapsed, 0:06 left"},
        FitCase{"wholeLineFits", 30, 40, 1 << 20, 4 << 20, 58, "30/40 entries, 1.0 MiB of 4.0 MiB, 0:02 elapsed, 0:06 left"},
        FitCase{"timeTakenGoesFirst", 30, 40, 1 << 20, 4 << 20, 57, "30/40 entries, 1.0 MiB of 4.0 MiB, 0:06 left"},
        FitCase{"thenTheBytes", 30, 40, 1 << 20, 4 << 20, 40, "30/40 entries, 0:06 left"},
        FitCase{"thenTheWordEntries", 30, 40, 1 << 20, 4 << 20, 20, "30/40, 0:06 left"},
        FitCase{"thenTheTimeLeft", 30, 40, 1 << 20, 4 << 20, 10, "30/40"},
        FitCase{"thenItIsCut", 12345, 67890, 0, 0, 8, "12345/67"},
        FitCase{"bytesAloneKeepTheTimeLeft", 0, 0, 5 << 20, 10 << 20, 20, "0:02 left"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ProgressDrawing, ALineNeverReachesTheLastColumn) {
    FakeTerminal terminal;
    ProgressLine line = lineOn(terminal);
    // "30/40 entries, 0:00 left" takes 24 columns: one too many for 24.
    line.output.columns = [](void*) { return 24; };
    std::vector<size_t> shown;
    // The callback must capture nothing, so it finds this run's vector through a static pointer,
    // which is set again on each run.
    static std::vector<size_t>* widths = nullptr;
    widths = &shown;
    line.output.shown = [](void*, size_t width) { widths->push_back(width); };
    beginProgress(line);
    updateProgress(line, 30, 40, 1 << 20, 4 << 20);
    EXPECT_EQ(terminal.written, "\r30/40, 0:00 left");
    endProgress(line);
    // What an interrupt would wipe follows what is on screen.
    EXPECT_EQ(shown, (std::vector<size_t>{16, 0}));
}

// The width has to be recorded before the text goes out: if it still said 26 while 58 columns were
// being written, an interrupt at that moment would leave the end of the longer line on screen.
TEST(ProgressDrawing, AnInterruptWhileALongerLineIsWrittenWipesItWhole) {
    static ProgressLine* drawn = nullptr;
    static std::vector<size_t> widthsWhileWritten;
    ProgressLine line;
    drawn = &line;
    line.output.write = [](void*, const std::string&) { widthsWhileWritten.push_back(drawn->shownWidth); };
    beginProgress(line);
    updateProgress(line, 0, 40, 0, 0);             // "0/40 entries, 0:00 elapsed": 26 columns
    // Lets the second update draw at once, however little time has passed since the first.
    line.interval = 0;
    updateProgress(line, 30, 40, 1 << 20, 4 << 20);  // 58 columns
    EXPECT_EQ(widthsWhileWritten, (std::vector<size_t>{26, 58}));
}

// A result of 0 means either finished or no estimate, and the text has to tell them apart: it
// leaves out the time left when nothing is done, but shows 0:00 when all is.
TEST(ProgressEstimate, FollowsTheRateSoFar) {
    // A quarter of the bytes in 1 s: three more seconds, whatever the entries say.
    EXPECT_EQ(remainingMs(1, 100, 250, 1000, 1000), 3000u);
    // Without bytes, by entries.
    EXPECT_EQ(remainingMs(4, 5, 0, 0, 800), 200u);
    // Nothing done, nothing to go by, or nothing left.
    EXPECT_EQ(remainingMs(0, 5, 0, 0, 800), 0u);
    EXPECT_EQ(remainingMs(3, 0, 0, 0, 800), 0u);
    EXPECT_EQ(remainingMs(5, 5, 10, 10, 800), 0u);
}

TEST(ProgressDrawing, DrawsAtOnceThenAtMostEveryInterval) {
    FakeTerminal terminal;
    ProgressLine line = lineOn(terminal);
    beginProgress(line);
    updateProgress(line, 1, 4, 0, 0);
    EXPECT_EQ(terminal.written, "\r1/4 entries, 0:00 elapsed, 0:00 left");
    terminal.written.clear();
    // One millisecond short of the interval: the update is dropped, and the next drawing shows
    // only the newest counts.
    terminal.now = 199;
    updateProgress(line, 2, 4, 0, 0);
    EXPECT_EQ(terminal.written, "");
    terminal.now = 200;
    updateProgress(line, 3, 4, 0, 0);
    EXPECT_EQ(terminal.written, "\r3/4 entries, 0:00 elapsed, 0:00 left");
    terminal.written.clear();
    // The interval runs from the last drawing, at 200, and the final count gets no exception.
    terminal.now = 350;
    updateProgress(line, 4, 4, 0, 0);
    EXPECT_EQ(terminal.written, "");  // 150 ms after the last drawing
}

TEST(ProgressDrawing, AShorterLineBlanksWhatTheLongerOneLeft) {
    FakeTerminal terminal;
    ProgressLine line = lineOn(terminal);
    beginProgress(line);
    updateProgress(line, 0, 0, 2048, 0);  // "2.0 KiB, 0:00 elapsed": 21 columns
    terminal.written.clear();
    terminal.now = 1000;
    updateProgress(line, 0, 0, 20, 0);  // "20 B, 0:01 elapsed": 18 columns
    // Three blanks cover the 21 - 18 leftover columns, and three backspaces return the cursor to
    // the end of the text.
    EXPECT_EQ(terminal.written, "\r20 B, 0:01 elapsed   \b\b\b");
    EXPECT_EQ(line.shownWidth, 18u);
}

TEST(ProgressDrawing, EndWipesTheLineAndNothingIsDrawnAfter) {
    FakeTerminal terminal;
    ProgressLine line = lineOn(terminal);
    beginProgress(line);
    updateProgress(line, 1, 2, 0, 0);
    // Read before endProgress, after which nothing is shown any more.
    const size_t width = line.shownWidth;
    ASSERT_GT(width, 0u);
    terminal.written.clear();
    endProgress(line);
    EXPECT_EQ(terminal.written, wipeOf(width));
    // Far past the interval, so only the ended state can keep this update silent.
    terminal.now = 10000;
    updateProgress(line, 2, 2, 0, 0);
    endProgress(line);
    EXPECT_EQ(terminal.written, wipeOf(width));
}

// Without a drawing on screen not even a carriage return may go out, since it would disturb a
// console line that is already there.
TEST(ProgressDrawing, NothingShownMeansNothingWiped) {
    FakeTerminal terminal;
    ProgressLine line = lineOn(terminal);
    updateProgress(line, 1, 2, 0, 0);  // never begun
    beginProgress(line);
    hideProgress(line);
    endProgress(line);
    EXPECT_EQ(terminal.written, "");
}

TEST(ProgressDrawing, AConsoleLineWipesItAndItComesBackUnchanged) {
    FakeTerminal terminal;
    ProgressLine line = lineOn(terminal);
    beginProgress(line);
    updateProgress(line, 1, 3, 0, 0);
    const std::string drawn = terminal.written;
    terminal.written.clear();
    hideProgress(line);
    terminal.written += "Now extract 1/3\n";  // what the console prints meanwhile
    // The clock has not moved since the first drawing, so this redraw is not held back by the
    // interval.
    showProgressAgain(line);
    // drawn starts with a carriage return that takes no column, hence the - 1.
    EXPECT_EQ(terminal.written, wipeOf(drawn.size() - 1) + "Now extract 1/3\n" + drawn);
}

TEST(ProgressDrawing, PendingConsoleLinesGoOutOnAWipedLine) {
    FakeTerminal terminal;
    ProgressLine line = lineOn(terminal, true);
    beginProgress(line);
    updateProgress(line, 1, 3, 0, 0);
    EXPECT_EQ(terminal.flushes, 1);
    EXPECT_EQ(terminal.written, "\r1/3 entries, 0:00 elapsed, 0:00 left");
    terminal.written.clear();
    terminal.now = 500;
    updateProgress(line, 2, 3, 0, 0);
    // Wiped first, so what the flush lets out starts on an empty line.
    EXPECT_EQ(terminal.flushes, 2);
    // The old line is 36 columns wide, and so is the new one: the wipe happens for the flush, not
    // because the text got shorter.
    EXPECT_EQ(terminal.written, wipeOf(36) + "\r2/3 entries, 0:00 elapsed, 0:00 left");
}

}  // namespace

}  // namespace varnol
