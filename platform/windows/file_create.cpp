// Creating folders inside a folder the user chose, on Windows: a symbolic
// link or junction already at the name is refused, never followed.
#include "platform/file_create.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/interrupt_cleanup.h"

#include "platform/windows/windows_common.h"

namespace varnol::platform {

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

namespace {

// A name beside path that no other thread or run of this program uses now.
std::string temporaryNameBeside(const std::string& path) {
    static std::atomic<uint64_t> counter{0};
    const size_t separator = path.find_last_of("\\/");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + "." +
           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1)) + "~";
}

// With replaceExisting, what is at the name may be replaced: not a folder,
// nor a file marked read-only.
bool mayReplace(const std::wstring& name, int& error) {
    const DWORD attributes = attributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    const bool link = hasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT);
    if (!link && hasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY)) {
        error = EISDIR;
        return false;
    }
    if (!link && hasAttribute(attributes, FILE_ATTRIBUTE_READONLY)) {
        error = EACCES;
        return false;
    }
    return true;
}

}  // namespace

WholeFileWrite writeCompleteFile(const std::string& path, bool replaceExisting, const void* data, size_t length,
                                 int& error) {
    error = 0;
    std::wstring name;
    if (!systemPath(path, name)) {
        error = errnoFromSystemError(GetLastError());
        return WholeFileWrite::notCreated;
    }
    if (replaceExisting && !mayReplace(name, error)) return WholeFileWrite::notCreated;
    const std::string temporary = temporaryNameBeside(path);
    std::wstring temporaryName;
    if (!systemPath(temporary, temporaryName)) {
        error = errnoFromSystemError(GetLastError());
        return WholeFileWrite::notCreated;
    }
    File file;
    if (!file.create(temporary, CreateMode::newOnly)) {
        error = file.lastError();
        return WholeFileWrite::notCreated;
    }
    const int ticket = removeOnInterrupt(temporaryName);
    const bool written = file.writeAt(0, data, length);
    const int writeError = file.lastError();
    const bool closed = file.close();
    if (!written || !closed) {
        error = written ? file.lastError() : writeError;
        DeleteFileW(temporaryName.c_str());
        keepOnInterrupt(ticket);
        return WholeFileWrite::notWritten;
    }
    const DWORD flags = replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0;
    const bool named = MoveFileExW(temporaryName.c_str(), name.c_str(), flags) != FALSE;
    if (!named) {
        const DWORD failure = GetLastError();
        error = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS ? EEXIST
                                                                                : errnoFromSystemError(failure);
        DeleteFileW(temporaryName.c_str());
    }
    keepOnInterrupt(ticket);
    return named ? WholeFileWrite::written : WholeFileWrite::notCreated;
}

}  // namespace varnol::platform
