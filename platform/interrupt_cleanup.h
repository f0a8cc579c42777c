// For the replacement of a file (platform/replacement_file.h): a temporary
// file recorded here is removed when the program is interrupted (POSIX:
// SIGINT, SIGTERM or SIGHUP; Windows: Ctrl+C, Ctrl+Break, the console
// closed, the user logging off or the system shutting down) before the
// program ends as it would have without us. A signal the program ignores
// (as under nohup) stays ignored, and one the program handles itself is left
// to its handler. A kill that no program can catch leaves the file; the next
// updater of the same file removes it (removeLeftoverReplacements).
//
// Updates in place defer interrupts instead (DeferredInterrupts below).
#pragma once

#include <string>

namespace varnol::platform {

// Records the temporary file at path (the system's own form of the name).
// Returns the ticket that forgets it, or -1 when it cannot be recorded (too
// many at once, a name too long): such a file is then left by an interrupt.
#ifdef _WIN32
int removeOnInterrupt(const std::wstring& path);
#else
int removeOnInterrupt(const std::string& path);
#endif

// Forgets the file of ticket (nothing for -1): it has been renamed or
// removed.
void keepOnInterrupt(int ticket);

// While columns > 0, an interrupt first blanks that many columns of the
// current line of standard error and leaves the cursor at its start: a
// progress line drawn there is wiped. 0 forgets it.
void wipeLineOnInterrupt(int columns);

// While a DeferredInterrupts lives, an interrupt does not end the program:
// the handler only records it (it sets a flag, nothing else), and the work
// asks pendingInterrupt() between two of its steps, so that an update can
// stop between two writes and put its file back before the program ends.
// On Windows the console's close, log-off and shutdown events, after which
// the system ends the program anyway, wait a few seconds for that. A
// signal the program ignores stays ignored.
class DeferredInterrupts {
public:
    DeferredInterrupts();
    // Interrupts end the program again; one recorded and not acted on ends
    // it now (endByInterrupt).
    ~DeferredInterrupts();
    DeferredInterrupts(const DeferredInterrupts&) = delete;
    DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;
};

// The interrupt recorded while deferred (on POSIX its signal number), or 0.
int pendingInterrupt();

// Ends the program as the interrupt would have ended it: the temporary files
// recorded here are removed, and on POSIX the signal is raised again with its
// default action, so that the parent sees the program ended by it; on
// Windows the process ends with the status of a console interrupt
// (STATUS_CONTROL_C_EXIT).
[[noreturn]] void endByInterrupt(int interrupt);

// ---- for tests ----
// Forgets a recorded interrupt, so that a test that raised one in its own
// process goes on.
void forgetPendingInterrupt();

}  // namespace varnol::platform
