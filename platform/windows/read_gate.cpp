// The gate is LockFileEx's on the byte after the one the updaters' lock
// takes (windows/file_lock.cpp): 2^62 + 1. Byte locks bind every reader and
// writer of the bytes they cover, and no one reads or writes there.
#include <cerrno>

#include "platform/read_gate.h"
#include "platform/windows/windows_common.h"

namespace varnol::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kGateOffsetHigh = 0x40000000u;
constexpr DWORD kGateOffsetLow = 1;

}  // namespace

ReadGate::~ReadGate() { leave(); }

void ReadGate::leave() {
    if (handle_ == kNoHandle) return;
    // Closing the handle releases its lock.
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
}

bool ReadGate::enter(const std::string& path, bool exclusive) {
    leave();
    std::wstring name;
    if (!windows::systemPath(path, name)) {
        error_ = ENOENT;
        return false;
    }
    const DWORD access = exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const HANDLE handle =
        CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = windows::errnoFromSystemError(GetLastError());
        return false;
    }
    OVERLAPPED at{};
    at.Offset = kGateOffsetLow;
    at.OffsetHigh = kGateOffsetHigh;
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the byte is free.
    if (!LockFileEx(handle, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at)) {
        error_ = windows::errnoFromSystemError(GetLastError());
        CloseHandle(handle);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    error_ = 0;
    return true;
}

}  // namespace varnol::platform
