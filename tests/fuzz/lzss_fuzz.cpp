// The LZSS decoder: the first four bytes give the length to produce (below
// 64 KiB), the rest is the stream. It must never read or write outside its
// buffers, and must report a short or broken stream.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "codecs/lzss.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t outLength = (data[0] | (data[1] << 8) | (data[2] << 16) | (size_t{data[3]} << 24)) % (1u << 16);
    std::vector<uint8_t> out(outLength);
    // The input in a buffer of its own size, so that a read past it is caught.
    const std::vector<uint8_t> in(data + 4, data + size);
    size_t produced = 0;
    const LzssStatus status = lzssDecode(out.data(), out.size(), in.data(), in.size(), &produced);
    if (produced > outLength || (status == LzssStatus::ok && produced != outLength)) std::abort();
    return 0;
}
