// Bytes at positions: an open archive file, or a file image in memory (the
// fuzzing harnesses). The format readers take one of these, so they run the
// same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/file.h"

namespace varnol {

struct ByteSource {
    const void* context = nullptr;
    uint64_t size = 0;
    bool (*readAt)(const void* context, uint64_t position, void* buffer, size_t length) = nullptr;
};

// Reads exactly length bytes at position; false when they do not all lie
// inside the source or cannot be read.
inline bool readSource(const ByteSource& source, uint64_t position, void* buffer, size_t length) {
    if (position > source.size || length > source.size - position) return false;
    return length == 0 || source.readAt(source.context, position, buffer, length);
}

// The file must stay open while the source is used. Its reads are
// positional and change nothing of the file object, so several threads may
// read through one source at once.
inline ByteSource fileSource(const platform::File& file, uint64_t size) {
    ByteSource source;
    source.context = &file;
    source.size = size;
    source.readAt = [](const void* context, uint64_t position, void* buffer, size_t length) {
        int error = 0;
        return static_cast<const platform::File*>(context)->readAt(position, buffer, length, error);
    };
    return source;
}

// The bytes must stay as they are while the source is used.
inline ByteSource memorySource(const uint8_t* bytes, size_t size) {
    ByteSource source;
    source.context = bytes;
    source.size = size;
    source.readAt = [](const void* context, uint64_t position, void* buffer, size_t length) {
        std::memcpy(buffer, static_cast<const uint8_t*>(context) + position, length);
        return true;
    };
    return source;
}

}  // namespace varnol
