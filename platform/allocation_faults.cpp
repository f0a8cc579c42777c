#include "platform/allocation_faults.h"

#include <atomic>
#include <new>

namespace varnol::platform {

namespace {
// Allocations are checked on more than one thread (an index deflated aside).
std::atomic<uint64_t> failAt{0};
std::atomic<uint64_t> allocations{0};
std::atomic<bool> failed{false};
}  // namespace

void injectAllocationFailure(uint64_t n) {
    failAt = n;
    allocations = 0;
    failed = false;
}

uint64_t allocationCount() { return allocations; }

bool injectedAllocationFailureHappened() { return failed; }

void checkAllocation() {
    const uint64_t n = ++allocations;
    if (failAt == 0 || n != failAt) return;
    failed = true;
    throw std::bad_alloc();
}

}  // namespace varnol::platform
