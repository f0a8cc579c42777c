// For the replacement of a file (platform/replacement_file.h): a temporary
// file recorded here is removed when the program is interrupted (POSIX:
// SIGINT, SIGTERM or SIGHUP; Windows: Ctrl+C, Ctrl+Break, the console
// closed, the user logging off or the system shutting down) before the
// program ends as it would have without us. A signal the program ignores
// (as under nohup) stays ignored, and one the program handles itself is left
// to its handler. A kill that no program can catch leaves the file; the next
// updater of the same file removes it (removeLeftoverReplacements).
#pragma once

#include <string>

namespace platform {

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

}  // namespace platform
