// The lock is a named kernel semaphore of one unit, not a lock on the file:
// Windows renames over no file that anyone holds open, so a lock that lives
// on the file would have to be let go before the file is replaced, and a
// second updater could then start from the old contents. Its name is derived
// from the file's normalized full path (absolute, without "." and "..", its
// long form, folded to upper case, as the names of a Windows file system
// compare), so every updater of the file takes the same one, whatever form
// of the path it was given (through a symbolic link at the name, the name
// of the file it leads to); the lock stays with the name through the
// replacement of the file. It blocks no reader and no writer, and goes when
// its handle closes (and when the process ends, however it ends).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/windows/windows_common.h"
#include "platform/write_faults.h"

namespace varnol::platform {

namespace {

using windows::errnoFromSystemError;
using windows::systemPath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The long form of a path (short 8.3 components expanded), or the path
// itself when the system cannot give it.
std::wstring longForm(const std::wstring& path) {
    const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD got = GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0 || got >= buffer.size()) return path;
    return std::wstring(buffer.data(), got);
}

uint64_t hashOf(const std::wstring& text, uint64_t hash) {
    for (const wchar_t c : text) {
        hash ^= static_cast<uint16_t>(c);
        hash *= 0x100000001b3ull;  // FNV-1a over the UTF-16 units
    }
    return hash;
}

// The semaphore's name for the file at its system path: two hashes of the
// folded path (a kernel object's name is far shorter than a path may be).
std::wstring lockNameOf(const std::wstring& path) {
    std::wstring folded = longForm(path);
    if (!folded.empty()) {
        CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    }
    const uint64_t first = hashOf(folded, 0xcbf29ce484222325ull);
    const uint64_t second = hashOf(folded, 0x84222325cbf29ce4ull);
    wchar_t name[80];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\varnol-update-%016llx%016llx",
                  static_cast<unsigned long long>(first), static_cast<unsigned long long>(second));
    return name;
}

// 0 when a file (not a directory) exists at path, else the errno value.
int existingFile(const std::wstring& path) {
    const HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) return errnoFromSystemError(GetLastError());
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!known) return EIO;
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : 0;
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
    ReleaseSemaphore(handleOf(handle_), 1, nullptr);
    CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
}

LockResult FileLock::lock(const std::string& path) {
    unlock();
    if (injectedLockFailure() != 0) {
        error_ = injectedLockFailure();
        return LockResult::failed;
    }
    std::wstring name;
    // A file reached through a symbolic link has the lock of its real name.
    if (!systemPath(realFilePath(path), name)) {
        error_ = ENOENT;
        return LockResult::failed;
    }
    // The file is looked at only once the lock is held: opening it, even for
    // a moment, would make the rename of an updater that holds it fail.
    const HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, lockNameOf(name).c_str());
    if (semaphore == nullptr) {
        error_ = errnoFromSystemError(GetLastError());
        return LockResult::failed;
    }
    const DWORD waited = WaitForSingleObject(semaphore, 0);
    if (waited != WAIT_OBJECT_0) {
        CloseHandle(semaphore);
        if (waited == WAIT_TIMEOUT) {
            error_ = EAGAIN;
            return LockResult::busy;
        }
        error_ = errnoFromSystemError(GetLastError());
        return LockResult::failed;
    }
    const int missing = existingFile(name);
    if (missing != 0) {
        ReleaseSemaphore(semaphore, 1, nullptr);
        CloseHandle(semaphore);
        error_ = missing;
        return LockResult::failed;
    }
    handle_ = reinterpret_cast<intptr_t>(semaphore);
    error_ = 0;
    return LockResult::locked;
}

}  // namespace varnol::platform
