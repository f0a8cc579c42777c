#include "codecs/lzss.h"

namespace varnol {

LzssStatus lzssDecode(uint8_t* out, size_t outLength, const uint8_t* in, size_t inLength,
                      size_t* produced) {
    size_t written = 0;
    size_t position = 0;
    LzssStatus status = LzssStatus::ok;

    // Each group is a flag byte and up to eight items; bit 0 of the flag
    // describes the first item, a set bit marks a back-reference.
    while (written < outLength && status == LzssStatus::ok) {
        if (position >= inLength) {
            status = LzssStatus::truncatedInput;
            break;
        }
        const unsigned flags = in[position++];
        for (int item = 0; item < 8 && written < outLength; ++item) {
            if ((flags & (1u << item)) == 0) {
                if (position >= inLength) {
                    status = LzssStatus::truncatedInput;
                    break;
                }
                out[written++] = in[position++];
                continue;
            }

            if (inLength - position < 2) {
                status = LzssStatus::truncatedInput;
                break;
            }
            const unsigned low = in[position];
            const unsigned high = in[position + 1];
            position += 2;
            const size_t distance = low | ((high & 0x0F) << 8);
            size_t length = (high >> 4) + 2;
            if (distance == 0 || distance > written) {
                status = LzssStatus::badReference;
                break;
            }
            if (length > outLength - written) length = outLength - written;
            // One byte at a time: the copy may overlap the bytes it produces.
            for (size_t i = 0; i < length; ++i, ++written) out[written] = out[written - distance];
        }
    }

    if (produced != nullptr) *produced = written;
    return status;
}

}  // namespace varnol
