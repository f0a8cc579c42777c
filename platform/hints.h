// Hints to the compiler and the system that make hot loops faster. None of
// them changes a result; each has a fallback that does nothing.
#pragma once

#include <cstddef>

namespace varnol::platform {

// Asks the processor to fetch the memory at address into its cache.
inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// A large buffer that is about to be filled front to back and then searched:
// where the system can, it is backed by larger pages.
void adviseLargeBuffer(void* start, size_t bytes);

// Large blocks were just freed: where the allocator keeps freed memory of its
// heap resident, it hands what it can back to the system.
void releaseFreedMemory();

// The bytes of [start, start + bytes) inside a buffer are not needed for now:
// where the system can, the whole pages among them are handed back, and they
// read as zero when they are touched again.
void releasePages(void* start, size_t bytes);

}  // namespace varnol::platform
