// Opening a file with the application the desktop associates with its type.
#pragma once

#include <string>
#include <vector>

namespace varnol::platform {

// Why the desktop did not open a file; values holds what the words need.
enum class DesktopOpenFailure {
    none,                   // it was opened (or the opener is still at work)
    notStarted,             // values: the opener's name, the system's reason
    openerFailed,           // values: the opener's name, its exit status
    openerKilled,           // values: the opener's name, the signal's number
    noApplication,          // nothing opens this kind of file
    applicationFailed,      // the application could not open it
    fileNotFound,
    accessDenied,
    incompleteAssociation,  // the kind's association lacks its command
    outOfResources,
    invalidName,
    shellError,             // values: the shell's answer
};

struct DesktopOpenResult {
    DesktopOpenFailure failure = DesktopOpenFailure::none;
    std::vector<std::string> values;

    bool opened() const { return failure == DesktopOpenFailure::none; }
};

// How long the opener is given to tell how it went.
constexpr int kDesktopOpenerWaitMilliseconds = 4000;

// Starts the application for path's type. POSIX: the desktop's opener
// ("xdg-open", found on PATH) as a separate process with its own argument
// vector (no shell) and its output discarded; its exit status is awaited for
// kDesktopOpenerWaitMilliseconds at most (it exits once the application is
// started; one still at work then counts as opened). Windows: the shell's
// default verb on the file.
DesktopOpenResult openWithDesktopApplication(const std::string& path);

}  // namespace varnol::platform
