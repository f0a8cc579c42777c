#include "platform/update_claim.h"

#include <cerrno>

#include "platform/replacement_file.h"

namespace varnol::platform {

ClaimResult claimForUpdate(const std::string& path, FileLock& lock, int& error) {
    error = 0;
    switch (lock.lock(path)) {
    case LockResult::locked:
        removeLeftoverReplacements(path);
        return ClaimResult::claimed;
    case LockResult::busy: return ClaimResult::busy;
    case LockResult::failed: break;
    }
    error = lock.lastError();
    // With ENOENT or EISDIR there is no file to update; EACCES, for one, is refused.
    return error == ENOENT || error == EISDIR ? ClaimResult::missing : ClaimResult::refused;
}

}  // namespace varnol::platform
