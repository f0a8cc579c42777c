// The rules of the text conversions that hold on every system.
#include <cerrno>

#include "platform/text_conversion.h"

namespace varnol::platform {

int eucKrProperError(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) continue;
        if (lead < 0xA1 || lead > 0xFE) return EILSEQ;
        if (i + 1 == length) return EINVAL;  // ends inside a character
        const unsigned char trail = static_cast<unsigned char>(text[++i]);
        if (trail < 0xA1 || trail > 0xFE) return EILSEQ;
    }
    return 0;
}

}  // namespace varnol::platform
