// The lock is flock's: it belongs to the open file, is released when the
// descriptor closes (and when the process ends, however it ends), and does
// not keep anyone from reading or writing the file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"
#include "platform/write_faults.h"

namespace varnol::platform {

namespace {

// A file replaced this many times in a row while we try to lock it is taken
// as busy: someone keeps updating it.
constexpr int kAttempts = 8;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

LockResult FileLock::lock(const std::string& path) {
    unlock();
    if (injectedLockFailure() != 0) {
        error_ = injectedLockFailure();
        return LockResult::failed;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Reading is enough for flock, so a file the user may only read can
        // be locked too (its update then fails on its own terms).
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0) {
            error_ = errno;
            return LockResult::failed;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            error_ = errno;
            ::close(descriptor);
            return error_ == EWOULDBLOCK ? LockResult::busy : LockResult::failed;
        }
        struct stat locked;
        struct stat named;
        if (::fstat(descriptor, &locked) != 0) {
            error_ = errno;
            ::close(descriptor);
            return LockResult::failed;
        }
        if (::stat(path.c_str(), &named) == 0 && sameFile(locked, named)) {
            handle_ = descriptor;
            error_ = 0;
            return LockResult::locked;
        }
        // The file was replaced between the open and the lock: lock the new one.
        ::close(descriptor);
    }
    error_ = EWOULDBLOCK;
    return LockResult::busy;
}

}  // namespace varnol::platform
