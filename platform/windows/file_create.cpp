// Creating folders inside a folder the user chose, on Windows: a symbolic
// link or junction already at the name is refused, never followed.
#include "platform/file_create.h"

#include <cerrno>
#include <cstring>

#include "platform/windows/windows_common.h"

namespace platform {

using windows::attributesOf;
using windows::errnoFromSystemError;
using windows::systemPath;

namespace {

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a failed query would pass
// for any attribute. With several bits in the mask, one match is enough.
bool hasAttribute(DWORD attributes, DWORD bit) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & bit) != 0;
}

void setErrnoFromSystem() { errno = errnoFromSystemError(GetLastError()); }

}  // namespace

bool makeRealDirectory(const std::string& path) {
    std::wstring name;
    if (!systemPath(path, name)) {
        setErrnoFromSystem();
        return false;
    }
    // Creating first and looking only on ERROR_ALREADY_EXISTS leaves no gap between a check and
    // the creation.
    if (CreateDirectoryW(name.c_str(), nullptr) != FALSE) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        setErrnoFromSystem();
        return false;
    }
    const DWORD attributes = attributesOf(name);
    // Tested before the directory bit, because a junction or a link to a directory carries both
    // attributes and would otherwise pass as a real folder.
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
    // A file already gone counts as removed; a missing parent folder (ERROR_PATH_NOT_FOUND) does
    // not.
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if (hasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        return false;
    }
    return DeleteFileW(name.c_str()) != FALSE;
}

// Read it right after the failure, before another call on this thread changes errno.
std::string lastErrorText() { return std::strerror(errno); }

}  // namespace platform
