// Sizes of buffers taken from lengths and counts read from files. The formats
// store 32-bit lengths and counts; on a 32-bit system a size_t cannot hold
// such a length plus one, nor most counts times the size of an item, so every
// allocation sized from input goes through these checks instead of plain
// arithmetic that would wrap around to a small block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnol {

// The largest single object this system can hold: std::vector and operator
// new refuse anything beyond ptrdiff_t's range.
inline constexpr uint64_t kLargestObject = static_cast<uint64_t>(PTRDIFF_MAX);

// count * unit + extra bytes, when neither step wraps and the sum fits one
// object; false (out untouched) otherwise.
constexpr bool bufferSize(uint64_t count, uint64_t unit, uint64_t extra, size_t& out) {
    if (unit != 0 && count > kLargestObject / unit) return false;
    const uint64_t product = count * unit;
    if (extra > kLargestObject - product) return false;
    out = static_cast<size_t>(product + extra);
    return true;
}

// count as a size_t, when count items of unit bytes each (plus extra bytes)
// fit one object: for std::vector's resize and reserve, whose argument counts
// items.
constexpr bool itemCount(uint64_t count, uint64_t unit, uint64_t extra, size_t& out) {
    size_t bytes = 0;
    if (count > kLargestObject || !bufferSize(count, unit, extra, bytes)) return false;
    out = static_cast<size_t>(count);
    return true;
}

}  // namespace varnol
