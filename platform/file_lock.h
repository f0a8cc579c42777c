// An exclusive advisory lock on a file, held by a program that changes the
// file for the whole of its change, so that two updaters never work on the
// same file at once. Programs that only read the file take no lock and are
// never held up by one.
//
// On POSIX the lock belongs to the file the path names when it is taken
// (through symbolic links), not to the name: a program that replaces the
// file by a new one (a rename over it) holds the lock on the old one until it
// is done. lock() therefore checks, once it holds the lock, that the path
// still names the locked file, and tries again on the new one when it does
// not. On Windows, which renames over no open file, the lock belongs to the
// file's full path and stays held through the replacement.
//
// Whoever changes a file takes its lock through claimForUpdate
// (platform/update_claim.h), which also says what to do when it fails.
#pragma once

#include <cstdint>
#include <string>

namespace varnol::platform {

enum class LockResult {
    locked,  // this object holds the lock
    busy,    // another program (or another lock of this one) holds it
    failed,  // the file cannot be opened or locked; lastError() says why
};

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    // Releases a lock still held.
    ~FileLock();

    // Takes the lock on the existing file at path without waiting. A lock
    // this object held before is released first.
    LockResult lock(const std::string& path);
    bool isLocked() const { return handle_ != kNoHandle; }
    // Releases the lock (nothing when none is held).
    void unlock();

    // The system's error number (an errno value) of the last failure, or 0.
    int lastError() const { return error_; }

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;  // the system's handle of the locked file, kept opaque
    int error_ = 0;
};

// ---- fault injection, for tests ----
// After injectLockFailure(error) with error != 0, every lock() fails with
// that errno value, as on a file system that keeps no locks; 0 turns it off.
void injectLockFailure(int error);

}  // namespace varnol::platform
