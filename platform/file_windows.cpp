// Files on Windows: names are UTF-8 and go through the wide-character calls
// (windows_common.h); reads and writes name their position, so the file
// pointer is never relied on. Files are opened with every kind of sharing
// allowed, as POSIX files are: another program may read, write, rename or
// delete the file while it is open here.
#include <algorithm>
#include <cerrno>

#include "platform/file.h"
#include "platform/windows_common.h"
#include "platform/write_faults.h"

namespace platform {

namespace {

using windows::attributesOf;
using windows::errnoFromSystemError;
using windows::systemPath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest single read or write handed to the system.
constexpr size_t kChunk = 1u << 30;

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

int lastErrno() { return errnoFromSystemError(GetLastError()); }

OVERLAPPED at(uint64_t position) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(position >> 32);
    return overlapped;
}

// Why a name could not be opened as a file: a directory there reads as
// EISDIR, as on POSIX.
int openError(const std::wstring& path) {
    const DWORD error = GetLastError();
    const DWORD attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    return errnoFromSystemError(error);
}

// Windows refuses to write a file that has the read-only attribute. Wine
// running as root would write it anyway; the rule is checked here so that the
// programs behave as on Windows.
bool isReadOnly(const std::wstring& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool truncateToZero(HANDLE handle) {
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0;
}

}  // namespace

File::File(File&& other) noexcept
    : handle_(other.handle_), writable_(other.writable_), error_(other.error_) {
    other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) CloseHandle(handleOf(handle_));
        handle_ = other.handle_;
        writable_ = other.writable_;
        error_ = other.error_;
        other.handle_ = kNoHandle;
    }
    return *this;
}

File::~File() {
    if (isOpen()) CloseHandle(handleOf(handle_));
}

bool File::openForReading(const std::string& path) {
    if (isOpen()) CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    std::wstring name;
    if (!systemPath(path, name)) {
        error_ = ENOENT;
        return false;
    }
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = openError(name);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    error_ = 0;
    return true;
}

bool File::openForUpdate(const std::string& path) {
    if (isOpen()) CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    std::wstring name;
    if (!systemPath(path, name)) {
        error_ = ENOENT;
        return false;
    }
    if (isReadOnly(name)) {
        error_ = EACCES;
        return false;
    }
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = openError(name);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    writable_ = true;
    error_ = 0;
    return true;
}

bool File::create(const std::string& path, CreateMode mode) {
    if (isOpen()) CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    std::wstring name;
    if (!systemPath(path, name)) {
        error_ = ENOENT;
        return false;
    }
    const DWORD attributes = attributesOf(name);
    const bool linkThere = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    DWORD disposition = OPEN_ALWAYS;  // then emptied: CREATE_ALWAYS would refuse hidden files
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
    case CreateMode::replace:
        break;
    case CreateMode::newOnly:
        disposition = CREATE_NEW;
        break;
    case CreateMode::replaceNotFollowing:
        if (linkThere) {
            // A symbolic link (or junction) sits at the name: it goes, and a
            // new file takes its place. CREATE_NEW keeps a link put there
            // meanwhile from being followed.
            const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(name.c_str())
                                                                               : DeleteFileW(name.c_str());
            if (!removed) {
                error_ = lastErrno();
                return false;
            }
            disposition = CREATE_NEW;
        }
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        break;
    }
    if (disposition == OPEN_ALWAYS && isReadOnly(name)) {
        error_ = EACCES;
        return false;
    }
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = openError(name);
        return false;
    }
    if (disposition == OPEN_ALWAYS && !truncateToZero(handle)) {
        error_ = lastErrno();
        CloseHandle(handle);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    writable_ = true;
    error_ = 0;
    return true;
}

bool File::readAt(uint64_t position, void* buffer, size_t length) const {
    uint8_t* into = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        const DWORD asked = static_cast<DWORD>(std::min(length - done, kChunk));
        OVERLAPPED overlapped = at(position + done);
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), into + done, asked, &got, &overlapped)) {
            const DWORD error = GetLastError();
            error_ = error == ERROR_HANDLE_EOF ? 0 : errnoFromSystemError(error);
            return false;
        }
        if (got == 0) {
            error_ = 0;  // the file ends first
            return false;
        }
        done += got;
    }
    return true;
}

bool File::writeAt(uint64_t position, const void* bytes, size_t length) {
    if (nextWriteOperationFails()) {
        error_ = EIO;
        return false;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < length) {
        const DWORD asked = static_cast<DWORD>(std::min(length - done, kChunk));
        OVERLAPPED overlapped = at(position + done);
        DWORD put = 0;
        if (!WriteFile(handleOf(handle_), from + done, asked, &put, &overlapped)) {
            error_ = lastErrno();
            return false;
        }
        if (put == 0) {
            error_ = EIO;
            return false;
        }
        done += put;
    }
    return true;
}

bool File::size(uint64_t& bytes) const {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handleOf(handle_), &value)) {
        error_ = lastErrno();
        return false;
    }
    bytes = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool File::flush() {
    if (writable_ && nextWriteOperationFails()) {
        error_ = EIO;
        return false;
    }
    if (writable_ && !FlushFileBuffers(handleOf(handle_))) {
        error_ = lastErrno();
        return false;
    }
    return true;
}

bool File::close() {
    if (!isOpen()) return true;
    const HANDLE handle = handleOf(handle_);
    handle_ = kNoHandle;
    const bool injected = writable_ && nextWriteOperationFails();
    const bool closed = CloseHandle(handle) != 0;
    if (injected) {
        error_ = EIO;
        return false;
    }
    if (!closed) {
        error_ = lastErrno();
        return false;
    }
    return true;
}

}  // namespace platform
