// Creating files and folders inside a folder the user chose, without ever
// following a symbolic link that is already there.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens path for binary writing, replacing a file of that name; a symbolic
// link of that name is replaced itself, never written through. Null on failure.
FILE* createReplacing(const std::string& path);
// Creates one directory level. True when path is then a real directory (an
// existing one is fine; a symbolic link is not).
bool makeRealDirectory(const std::string& path);
// Removes path only when it is a regular file (never a device, a folder or
// a link); for undoing a file that failed half-way.
bool removeRegularFile(const std::string& path);
// The system's text for the last failure (errno).
std::string lastErrorText();

}  // namespace platform
