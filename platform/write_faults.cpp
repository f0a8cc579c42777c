/*
 * Numbers write operations across the whole process and, at chosen numbers, ends the process,
 * calls a hook or reports a failure, in that order. The setters arm it before writing starts, and
 * nextWriteOperationFails does the counting and the checks.
 */
#include <atomic>
#include <cstdlib>

#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/write_faults.h"

namespace varnol::platform {

namespace {
// Set while no file is written; counted by every thread that writes one
// (extraction writes its files on several at once).
std::atomic<uint64_t> failAt{0};
std::atomic<uint64_t> stopAt{0};
std::atomic<uint64_t> hookAt{0};
std::atomic<void (*)()> hook{nullptr};
std::atomic<uint64_t> operations{0};
std::atomic<bool> failed{false};
int lockFailure = 0;
}  // namespace

void injectLockFailure(int error) { lockFailure = error; }

int injectedLockFailure() { return lockFailure; }

void injectWriteFailure(uint64_t n) {
    failAt = n;
    operations = 0;
    failed = false;
}

void stopWriteOperationsAt(uint64_t n) {
    stopAt = n;
    operations = 0;
}

// Leaves the running count alone, unlike injectWriteFailure and stopWriteOperationsAt, so n counts
// from their last reset.
void callAtWriteOperation(uint64_t n, void (*atOperation)()) {
    hookAt = n;
    hook = atOperation;
}

uint64_t writeOperationCount() { return operations; }

bool injectedWriteFailureHappened() { return failed; }

bool nextWriteOperationFails() {
    // The atomic increment gives each call its own number, starting at 1, which leaves 0 free to
    // mean switched off.
    const uint64_t operation = ++operations;
    if (stopAt != 0 && operation == stopAt) stopAtOnce(kStoppedStatus);
    if (hookAt != 0 && operation == hookAt) {
        if (void (*const call)() = hook.load()) call();
    }
    if (failAt == 0 || operation != failAt) return false;
    failed = true;
    return true;
}

}  // namespace varnol::platform
