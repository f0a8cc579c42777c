// The byte-oriented LZSS of PAK and headerless archives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnol {

enum class LzssStatus {
    ok,              // the output was filled
    badReference,    // a back-reference with distance 0 or before the start of the output
    truncatedInput,  // the input ended before the output was full
};

// Decodes in into out until outLength bytes are produced. Never reads past
// inLength bytes of input nor writes past outLength bytes of output. A
// back-reference that would run past the end of the output is shortened.
// *produced (optional) receives the number of bytes written.
LzssStatus lzssDecode(uint8_t* out, size_t outLength, const uint8_t* in, size_t inLength,
                      size_t* produced = nullptr);

}  // namespace varnol
