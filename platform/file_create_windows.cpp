// Creating files and folders inside a folder the user chose, on Windows: a
// symbolic link or junction already at the name is replaced or refused,
// never followed.
#include "platform/file_create.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/windows_common.h"

namespace platform {

using windows::attributesOf;
using windows::errnoFromSystemError;
using windows::systemPath;

namespace {

// INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a failed query would seem to
// have every attribute. When bit combines several flags, any one of them is enough.
bool hasAttribute(DWORD attributes, DWORD bit) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & bit) != 0;
}

// Call it right after the failing system call, before another call can overwrite GetLastError.
void setErrnoFromSystem() { errno = errnoFromSystemError(GetLastError()); }

// Removes the link at name itself (a file link or a directory link).
bool removeLink(const std::wstring& name, DWORD attributes) {
    // DeleteFileW refuses directories, so a directory link needs RemoveDirectoryW; either call
    // leaves the link's target in place.
    const BOOL removed = hasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(name.c_str())
                                                                            : DeleteFileW(name.c_str());
    if (removed == FALSE) setErrnoFromSystem();
    return removed != FALSE;
}

}  // namespace

FILE* createReplacing(const std::string& path) {
    std::wstring name;
    if (!systemPath(path, name)) {
        setErrnoFromSystem();
        return nullptr;
    }
    const DWORD attributes = attributesOf(name);
    if (hasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT) && !removeLink(name, attributes)) return nullptr;
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromSystem();
        return nullptr;
    }
    // On success the descriptor owns the handle, and then the stream owns the descriptor. Each
    // failure below therefore closes only the outermost owner: CloseHandle here, _close once a
    // descriptor exists.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) _close(descriptor);
    return file;
}

bool makeRealDirectory(const std::string& path) {
    std::wstring name;
    if (!systemPath(path, name)) {
        setErrnoFromSystem();
        return false;
    }
    if (CreateDirectoryW(name.c_str(), nullptr) != FALSE) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        setErrnoFromSystem();
        return false;
    }
    const DWORD attributes = attributesOf(name);
    // Tested before the directory bit because a junction carries both: 0x410 is directory (0x10)
    // plus reparse point (0x400) and would otherwise pass as a real directory.
    if (hasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT)) {
        errno = ELOOP;
        return false;
    }
    if (!hasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool removeRegularFile(const std::string& path) {
    std::wstring name;
    if (!systemPath(path, name)) return false;
    const DWORD attributes = attributesOf(name);
    // A file that is already absent counts as removed; any other failed query gives false.
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if (hasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        return false;
    }
    return DeleteFileW(name.c_str()) != FALSE;
}

// Reads errno, not GetLastError, so call it before anything else changes errno.
std::string lastErrorText() { return std::strerror(errno); }

}  // namespace platform
