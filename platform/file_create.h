// Creating files and folders inside a folder the user chose, without ever
// following a symbolic link that is already there. Every program writes the
// files it extracts or exports through writeWholeFile, so that they all share
// one rule for links, for read-only files and for failed writes.
#pragma once

#include <cstddef>
#include <string>

namespace varnol::platform {

// How writeWholeFile went.
enum class WholeFileWrite {
    written,     // the file holds the data
    notCreated,  // nothing was created or changed at the name
    notWritten,  // the file was created but its data could not be stored: it is removed again
};

// Creates the file at path and writes length bytes of data into it. With
// replaceExisting a file of that name is emptied first and a symbolic link of
// that name is replaced itself, never written through; without it anything
// at the name (a dangling link included) makes it fail with EEXIST. A file
// the system marks read-only is not replaced (EACCES). The writes count for
// fault injection (platform/file.h). On failure error gets the system's
// error number (an errno value), and a file that was created is removed, so
// that a failed write leaves nothing behind.
WholeFileWrite writeWholeFile(const std::string& path, bool replaceExisting, const void* data, size_t length,
                              int& error);
// The same in two steps, for a caller that creates its files on one thread
// and fills them on another: createWholeFile makes the file as
// writeWholeFile does (false, with error, when nothing was created), and
// fillWholeFile writes the data into it and closes it (written), or removes
// it again when that fails (notWritten, with error).
class File;
bool createWholeFile(const std::string& path, bool replaceExisting, File& file, int& error);
WholeFileWrite fillWholeFile(File& file, const std::string& path, const void* data, size_t length, int& error);

// Writes length bytes of data into a new file that takes the name path only
// once it holds them all, so that a program stopped half-way, even killed,
// never leaves a partial file there. The file is first written without a
// name where the system allows it, else under a temporary name beside path
// (".NAME.~N~", removed on an interrupt; a kill may leave it, but never
// under the name path). Without replaceExisting, anything at the name (a
// dangling link included) makes it fail as notCreated with EEXIST, and is
// left as it was; with it, a file, a link, a pipe or a device at the name is
// replaced by the new file (a link is never followed), while a folder
// (EISDIR) and a file the system marks read-only (EACCES) are not. The
// writes count for fault injection. notWritten: nothing is left at path nor
// beside it, and what was at path before is still there.
WholeFileWrite writeCompleteFile(const std::string& path, bool replaceExisting, const void* data, size_t length,
                                 int& error);

// The system's text for an error number.
std::string errorText(int error);

// Creates one directory level. True when path is then a real directory (an
// existing one is fine; a symbolic link is not).
bool makeRealDirectory(const std::string& path);
// Removes path only when it is a regular file (never a device, a folder or
// a link); for undoing a file that failed half-way.
bool removeRegularFile(const std::string& path);
// The system's text for the last failure (errno).
std::string lastErrorText();

}  // namespace varnol::platform
