#include <cstdlib>

#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/write_faults.h"

namespace platform {

namespace {
// The programs are single-threaded; the counter needs no lock.
uint64_t failAt = 0;
uint64_t stopAt = 0;
uint64_t hookAt = 0;
void (*hook)() = nullptr;
uint64_t operations = 0;
bool failed = false;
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

void callAtWriteOperation(uint64_t n, void (*atOperation)()) {
    hookAt = n;
    hook = atOperation;
}

uint64_t writeOperationCount() { return operations; }

bool injectedWriteFailureHappened() { return failed; }

bool nextWriteOperationFails() {
    ++operations;
    if (stopAt != 0 && operations == stopAt) stopAtOnce(kStoppedStatus);
    if (hookAt != 0 && operations == hookAt && hook != nullptr) hook();
    if (failAt == 0 || operations != failAt) return false;
    failed = true;
    return true;
}

}  // namespace platform
