// varnol's console: the one place where the archive library's reports
// become the lines the program prints (in the words of reports/report_text.h),
// and where entry names are shown in the terminal's character set.
#pragma once

#include <string>

#include "archive/reporter.h"
#include "reports/report_text.h"

namespace varnol {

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
// line first.
void consoleWarn(const std::string& text);

// A console line on standard output. Where standard output is the terminal
// that shows the progress line, that line is wiped first and drawn again
// after, so the two never mix.
void consoleWrite(const std::string& text);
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

}  // namespace varnol
