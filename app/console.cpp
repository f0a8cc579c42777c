/*
 * Turns reports into console text and keeps that text apart from the progress line. A report
 * reaches the callbacks of the reporter built here, which format it, write it with consoleWrite
 * and pass its explanation to consoleWarn. Both writers share one progress line and wipe and
 * redraw it around their own output. Entry names go through shownName, which converts them only
 * for a terminal.
 */
#include "app/console.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/progress.h"
#include "codecs/charset.h"
#include "common/text_format.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"

namespace varnol {

namespace {

bool consoleOnStandardError = false;

}  // namespace

void consoleWarn(const std::string& text) {
    if (text.empty()) return;
    ProgressLine& line = standardErrorProgress();
    // Remembered before hiding, so that a line that was not on screen is not drawn afterwards.
    const bool makeRoom = line.shownWidth > 0;
    if (makeRoom) hideProgress(line);
    std::fflush(stdout);  // after the console lines it explains
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    if (makeRoom) showProgressAgain(line);
}

void sendConsoleToStandardError() { consoleOnStandardError = true; }

void consoleWrite(const std::string& text) {
    if (consoleOnStandardError) {
        // Beside the program's other lines there: each one says whose it is.
        std::string lines;
        // Each piece keeps its newline: "a\nb" gives "varnol: a\n" and then "varnol: b", where
        // find returns npos and the minimum falls back to the last index. Empty text never enters
        // the loop, so size() - 1 cannot wrap.
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
            lines += "varnol: " + text.substr(start, end - start);
            start = end;
        }
        std::fwrite(lines.data(), 1, lines.size(), stderr);
        return;
    }
    static const bool terminal = platform::standardOutputIsTerminal();
    ProgressLine& line = standardErrorProgress();
    // On the terminal that shows the progress line, the line makes room.
    const bool makeRoom = terminal && line.shownWidth > 0;
    if (makeRoom) hideProgress(line);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (makeRoom) {
        // Standard output is buffered apart from standard error, so the text has to leave before
        // the progress line is drawn again.
        std::fflush(stdout);
        showProgressAgain(line);
    }
}

void consolePrint(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    // The first vsnprintf uses up the list it is given; the long case needs a second, unread one.
    va_list copy;
    va_copy(copy, arguments);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, pattern, copy);
    va_end(copy);
    if (length < 0) {
        va_end(arguments);
        return;
    }
    // 255 characters still fit beside the terminator; from 256 on, small holds a cut text and the
    // line is formatted again at its full length.
    if (static_cast<size_t>(length) < sizeof small) {
        consoleWrite(std::string(small, static_cast<size_t>(length)));
    } else {
        std::string text(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
        consoleWrite(text);
    }
    va_end(arguments);
}

Reporter consoleReporter() {
    Reporter reporter;
    reporter.report = [](void*, const Report& report) {
        consoleWrite(formatReport(report, [](const char* eucKr) { return shownName(eucKr); }));
        consoleWarn(explainReport(report));
    };
    reporter.progress = [](void*, uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal) {
        updateProgress(standardErrorProgress(), done, total, bytesDone, bytesTotal);
    };
    // Only an update with deferred interrupts hears of one (app/interrupted_update.h).
    reporter.interrupted = [](void*) { return platform::pendingInterrupt() != 0; };
    return reporter;
}

Reporter dialogConsoleReporter() {
    Reporter reporter = consoleReporter();
    reporter.report = [](void*, const Report& report) {
        consoleWrite(formatReport(report, [](const char* eucKr) { return shownName(eucKr); }));
        // consoleWarn returns before its own flush when there is no explanation, so the line is
        // flushed here.
        std::fflush(stdout);
        consoleWarn(explainReport(report));
    };
    return reporter;
}

const char* shownName(const char* eucKr, std::string& storage) {
    static const bool terminal = platform::standardOutputIsTerminal();
    if (!terminal) return eucKr;
    return terminalName(eucKr, storage);
}

std::string terminalName(const char* eucKr) {
    std::string storage;
    return terminalName(eucKr, storage);
}

const char* terminalName(const char* eucKr, std::string& storage) {
    const size_t length = std::strlen(eucKr);
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(eucKr[i]) < 0x80;
    if (ascii) return eucKr;
    // A two-byte EUC-KR character takes at most four bytes in any locale's set.
    std::vector<char> converted(length * 2 + 8);
    // On a failed conversion storage stays untouched and the caller gets its own pointer back. The
    // result is therefore valid only as long as both eucKr and storage are.
    if (eucKrToLocale(converted.data(), converted.size(), eucKr, length) != 0) return eucKr;
    storage.assign(converted.data());
    return storage.c_str();
}

std::string shownName(const char* eucKr) {
    std::string storage;
    return shownName(eucKr, storage);
}

}  // namespace varnol
