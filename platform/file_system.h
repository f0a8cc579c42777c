// The seam between the commands and the operating system's file system.
// Every call whose form differs between POSIX and Windows (current directory,
// creating and listing directories, full paths, opening files by their native
// name, the conversion of entry names to native names) goes through here.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Paths in the programs' fixed buffers hold at most this many bytes.
constexpr size_t kPathLimit = 259;

// The current directory, or an empty text when it cannot be read.
std::string currentDirectory();
bool changeDirectory(const std::string& path);

// Creates one directory level. True when it exists afterwards as a directory.
bool makeDirectory(const std::string& path);
bool isDirectory(const std::string& path);
bool fileExists(const std::string& path);

// Absolute against the current directory, "." and ".." folded lexically,
// without requiring that the file exists; cut to kPathLimit bytes.
std::string fullPath(const std::string& path);

// Opens a file by its native name with a stdio mode ("rb", "wb", "r+b").
FILE* openFile(const std::string& path, const char* mode);

// Reads a whole file. False when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& contents);

// Lists a directory in the order the system returns its entries, without "."
// and "..". False when the directory cannot be listed.
bool listDirectory(const std::string& path,
                   const std::function<void(const std::string& name, bool isDirectory)>& visit);

// Joins a directory and a name with the system's separator.
std::string joinPath(const std::string& directory, const std::string& name);

// The file system's own form of an EUC-KR entry name component (UTF-8 here)
// and back. False when the name cannot be converted.
bool nativeNameFromEucKr(const std::string& eucKr, std::string& native);
bool eucKrFromNativeName(const std::string& native, std::string& eucKr);

}  // namespace platform
