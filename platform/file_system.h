// The seam between the programs and the operating system's file system:
// paths, directories, listing, whole-file reads and the safe replacement of a
// file. Names are byte strings, as in platform/file.h. Nothing here changes
// the process's current directory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace varnol::platform {

class FileLock;

// The current directory, or an empty text when it cannot be read.
std::string currentDirectory();

// The absolute form of path, against the current directory, with "." and
// ".." folded by name (the file need not exist). Never cut: an empty text
// when it cannot be formed or is longer than the system takes for a path,
// so that a caller never acts on a file other than the one named.
std::string fullPath(const std::string& path);

// The name that the existing file at path finally has, through symbolic
// links at the name and above it; path itself when nothing is there or the
// system cannot say. What belongs to a file and lies beside it (its journal,
// its temporary files) goes beside this name.
std::string realFilePath(const std::string& path);

// Both follow a symbolic link at the name.
bool isDirectory(const std::string& path);
bool fileExists(const std::string& path);
// Anything exists at the name, a symbolic link included (dangling or not).
bool nameExists(const std::string& path);
bool isSymbolicLink(const std::string& path);

// Creates one directory level. True when a directory exists at the name
// afterwards; a symbolic link there, even to a directory, gives false. On
// false errno says why (EEXIST: something else has the name).
bool makeDirectory(const std::string& path);

// Removes a file (or a symbolic link, not what it points to).
bool removeFile(const std::string& path);

// Reads a whole regular file. False when it cannot be opened or read, and for
// anything else at the name (a directory, a pipe, a device), which is refused
// before it is read, never waited on.
bool readWholeFile(const std::string& path, std::string& contents);

// A C stream reading a regular file (stdio modes "r" or "rb"), for text
// files read line by line. nullptr when it cannot be opened or is no regular
// file, as for readWholeFile.
FILE* openFile(const std::string& path, const char* mode);

// Lists a directory in the order the system returns its entries, without "."
// and "..". isDirectory follows symbolic links. False when the directory
// cannot be listed, or not to its end (the entries visited until then stay
// visited).
bool listDirectory(const std::string& path,
                   const std::function<void(const std::string& name, bool isDirectory)>& visit);

// True when path names a file without regard to the current directory
// (POSIX: it starts with "/"; Windows: it starts with a drive or a
// separator), so that it is not to be joined to another directory.
bool isAbsolutePath(const std::string& path);

// True for a byte that the file system takes for a separator between the
// components of a path: '/' on POSIX; '/' and '\\' on Windows.
bool isPathSeparator(char c);

// Joins a directory and a name with the system's separator.
std::string joinPath(const std::string& directory, const std::string& name);

// The folder that holds path: everything before its last separator (on
// Windows a backslash or a slash), a root kept whole ("/"; on Windows "C:"
// with its separator, or a lone separator). Empty when path has none.
std::string folderOfPath(const std::string& path);

// Replaces the whole contents of the existing or new file at path with
// length bytes, so that the file holds either its old contents or all of the
// new ones, whatever happens: the bytes go to a new file beside the one the
// path finally names (through symbolic links), which reaches the disk and
// then takes its place, with the old file's permissions. A file the user may
// not write, or whose permissions give its owner no write access, is refused
// (EACCES) even where the system would allow it (as to an administrator), as
// a read-only file is refused on other systems. On failure error holds the system's error number and nothing is changed.
// heldLock, when given, is the caller's lock on the file (platform/file_lock.h);
// it stays held through the rename.
bool replaceFileAtomically(const std::string& path, const void* bytes, size_t length, int& error,
                           FileLock* heldLock = nullptr);

// Names as users, text files and entry names without -k give them are text
// in the system's local code page; the functions here take the file
// system's own form of a name. On POSIX both are the same bytes. On Windows
// the local code page is the ANSI code page, and the functions here take
// UTF-8 (the wide-character calls do the work). nameFromLocalText reads the
// local text as the system's ANSI calls would; localTextFromName fails for a
// name that the local code page cannot hold.
std::string nameFromLocalText(const std::string& local);
bool localTextFromName(const std::string& name, std::string& local);

// True when standard output is a terminal (not a file or a pipe).
bool standardOutputIsTerminal();
// True when standard error is a terminal (a console on Windows).
bool standardErrorIsTerminal();

}  // namespace varnol::platform
