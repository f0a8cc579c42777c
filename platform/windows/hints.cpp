#include "platform/hints.h"

namespace varnol::platform {

// Large pages on Windows need a privilege that programs do not normally hold:
// the buffer stays as it is.
void adviseLargeBuffer(void* start, size_t bytes) {
    (void)start;
    (void)bytes;
}

// The Windows heap hands large freed blocks back by itself.
void releaseFreedMemory() {}

// Pages of a heap block cannot be handed back on their own: they stay.
void releasePages(void* start, size_t bytes) {
    (void)start;
    (void)bytes;
}

}  // namespace varnol::platform
