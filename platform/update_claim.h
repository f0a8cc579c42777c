// How every program that changes a file in place or replaces it (varnol's
// -a, -s, -S and -R, quillet) starts: it claims the file. The claim takes
// the file's lock (platform/file_lock.h) and, with the lock held, removes
// the temporary files that a killed replacement of the file left beside it
// (platform/replacement_file.h). A file whose lock cannot be taken for any
// reason but its absence is not changed at all: an update without the lock
// could collide with another one, or shrink a file another updater reads.
#pragma once

#include <string>

#include "platform/file_lock.h"

namespace varnol::platform {

enum class ClaimResult {
    claimed,  // the lock is held; go on
    busy,     // another updater holds the lock: refuse, nothing changed
    missing,  // nothing (or a directory) at the path: the caller reports it as a file it cannot read
    refused,  // the lock cannot be taken (error says why): refuse, nothing changed
};

// Claims the file at path for an update; lock holds the lock when the result
// is claimed. error is the system's error number for refused and missing,
// else 0.
ClaimResult claimForUpdate(const std::string& path, FileLock& lock, int& error);

}  // namespace varnol::platform
