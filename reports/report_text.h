// What each report says, in the program's words: the text varnol prints for
// it and the C library hands over as a message line. Nothing here prints.
#pragma once

#include <string>

#include "archive/reporter.h"

namespace varnol {

// The text of one report, exactly as varnol prints it. show turns
// an entry name into its shown form (nullptr: the bytes as they are).
std::string formatReport(const Report& report, std::string (*show)(const char* eucKr) = nullptr);

// The line on standard error that says which file and why, for a report
// whose console line does not; empty for the others.
std::string explainReport(const Report& report);
// The cause of an extraction's failure (for standard error), told the first
// time the system gives it in the run: a read-only or full output folder
// fails every entry the same way, and one line says why. what names the
// action and the path.
std::string failureCause(int error, const std::string& what);

}  // namespace varnol
