// The lock is LockFileEx's on one byte far beyond the end of any archive.
// Windows locks byte ranges for every reader and writer of the file, so a
// lock on its contents would stop readers and our own writes; a byte no one
// reads or writes blocks nobody but another lock of it. The handle allows
// every kind of sharing, as the files of platform/ do. The lock is released
// when the handle closes (and when the process ends).
#include <cerrno>

#include "platform/file_lock.h"
#include "platform/windows_common.h"

namespace platform {

namespace {

using windows::errnoFromSystemError;
using windows::systemPath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The locked byte: 2^62, beyond any file this system writes.
constexpr DWORD kLockOffsetHigh = 0x40000000u;
constexpr int kAttempts = 8;

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool identityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileInformationByHandle(handle, &information) != 0;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

HANDLE openShared(const std::wstring& name) {
    return CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True when name still leads to the file of handle.
bool stillNamed(const std::wstring& name, HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION locked;
    BY_HANDLE_FILE_INFORMATION named;
    if (!identityOf(handle, locked)) return false;
    const HANDLE again = openShared(name);
    if (again == INVALID_HANDLE_VALUE) return false;
    const bool known = identityOf(again, named);
    CloseHandle(again);
    return known && sameFile(locked, named);
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_), error_(other.error_) {
    other.handle_ = kNoHandle;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        unlock();
        handle_ = other.handle_;
        error_ = other.error_;
        other.handle_ = kNoHandle;
    }
    return *this;
}

FileLock::~FileLock() { unlock(); }

void FileLock::unlock() {
    if (handle_ == kNoHandle) return;
    // Closing the handle releases its lock.
    CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
}

LockResult FileLock::lock(const std::string& path) {
    unlock();
    std::wstring name;
    if (!systemPath(path, name)) {
        error_ = ENOENT;
        return LockResult::failed;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const HANDLE handle = openShared(name);
        if (handle == INVALID_HANDLE_VALUE) {
            error_ = errnoFromSystemError(GetLastError());
            return LockResult::failed;
        }
        OVERLAPPED at{};
        at.Offset = 0;
        at.OffsetHigh = kLockOffsetHigh;
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            const DWORD error = GetLastError();
            CloseHandle(handle);
            if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
                error_ = EAGAIN;
                return LockResult::busy;
            }
            error_ = errnoFromSystemError(error);
            return LockResult::failed;
        }
        if (stillNamed(name, handle)) {
            handle_ = reinterpret_cast<intptr_t>(handle);
            error_ = 0;
            return LockResult::locked;
        }
        // The file was replaced between the open and the lock: lock the new one.
        CloseHandle(handle);
    }
    error_ = EAGAIN;
    return LockResult::busy;
}

}  // namespace platform
