// Inflating one whole entry (a zlib stream) into a buffer of its real
// length. Where the build has libdeflate (on Linux: Debian's libdeflate-dev)
// it does the work, about twice as fast as zlib; where it finds fault with
// the stream, and in builds without it (the Windows builds), zlib's
// uncompress decides, so the outcome and its code are always zlib's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnol {

// zlib's result: Z_OK when the stream gives exactly realLength bytes.
int inflateEntry(uint8_t* out, size_t realLength, const uint8_t* stored, size_t storedLength);

// True where the build has the fast inflater (libdeflate).
bool haveFastInflater();
// Inflates with the fast inflater only: true when the stream gave exactly
// realLength bytes. False when the build lacks it or it found fault with the
// stream; then only zlib can say what the stream is.
bool inflatedFast(uint8_t* out, size_t realLength, const uint8_t* stored, size_t storedLength);

}  // namespace varnol
