// Allocations that a test can make fail, as an exhausted memory would, to see
// that every place that asks for a buffer it can do without handles the
// failure. Such a place calls checkAllocation() first, inside the same try
// as the allocation: it counts the allocation and throws std::bad_alloc when
// it is the one that must fail. The count is the program's own, so a test
// does not depend on how much memory a machine's allocator reserves.
#pragma once

#include <cstdint>

namespace varnol::platform {

// After injectAllocationFailure(n) with n >= 1, the nth checked allocation
// from then on throws std::bad_alloc; 0 turns injection off. Counting starts
// again with every call.
void injectAllocationFailure(uint64_t n);
// Checked allocations since the last injectAllocationFailure call.
uint64_t allocationCount();
// True once the injected failure has happened.
bool injectedAllocationFailureHappened();

// Counts one checked allocation; throws std::bad_alloc when it must fail.
void checkAllocation();

}  // namespace varnol::platform
