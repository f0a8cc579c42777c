// varnol's console: the one place where the archive library's reports
// become the lines the program prints, and where entry names are shown in
// the terminal's character set.
#pragma once

#include <string>

#include "archive/reporter.h"

// The console text of one report, exactly as varnol prints it. show turns
// an entry name into its shown form (nullptr: the bytes as they are).
std::string formatReport(const Report& report, std::string (*show)(const char* eucKr) = nullptr);

// The line on standard error that says which file and why, for a report
// whose console line does not; empty for the others.
std::string explainReport(const Report& report);

// A reporter that prints every report on standard output, its entry names
// shown with shownName, and hands progress to the progress line on standard
// error (progress.h), which shows it only while a command keeps it. It never
// cancels; it tells an update of an interrupt deferred while it runs
// (platform/interrupt_cleanup.h).
Reporter consoleReporter();
// The same for a dialog's lines: each reaches the console at once, while the
// dialog waits for the user.
Reporter dialogConsoleReporter();

// From now on console lines go to standard error: standard output then
// carries data alone (--stdout).
void sendConsoleToStandardError();

// A line on standard error beside the console lines: it wipes the progress
// line first, and is kept with them while a capture with warnings lives.
void consoleWarn(const std::string& text);

// A console line on standard output. Where standard output is the terminal
// that shows the progress line, that line is wiped first and drawn again
// after, so the two never mix.
void consoleWrite(const std::string& text);
// While it lives, the console lines of this thread (consoleWrite,
// consolePrint, consoleReporter's reports) are appended to text instead of
// being printed: a caller that prints them later, in an order of its own.
class ConsoleCapture {
public:
    // warnings, when given, takes this thread's consoleWarn lines likewise.
    explicit ConsoleCapture(std::string& text, std::string* warnings = nullptr);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

private:
    std::string* outer_;
    std::string* outerWarnings_;
};
// While it lives, the console lines of this thread are printed, even inside
// a capture: for lines printed in an order of their own while the thread
// gathers others.
class ConsoleUncaptured {
public:
    ConsoleUncaptured();
    ~ConsoleUncaptured();
    ConsoleUncaptured(const ConsoleUncaptured&) = delete;
    ConsoleUncaptured& operator=(const ConsoleUncaptured&) = delete;

private:
    std::string* outer_;
};
#if defined(__GNUC__) || defined(__clang__)
void consolePrint(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
#else
void consolePrint(const char* pattern, ...);
#endif

// An entry name (EUC-KR bytes) as the console shows it: converted to the
// character set of the locale when standard output is a terminal and the name
// converts, else its bytes as they are (so that output redirected to a file
// keeps the names byte for byte).
std::string shownName(const char* eucKr);
inline std::string shownName(const std::string& eucKr) { return shownName(eucKr.c_str()); }
// The same without a copy where nothing is converted: eucKr itself, or the
// converted name kept in storage.
const char* shownName(const char* eucKr, std::string& storage);
// The name as a terminal shows it, whether or not standard output is one.
std::string terminalName(const char* eucKr);
const char* terminalName(const char* eucKr, std::string& storage);
