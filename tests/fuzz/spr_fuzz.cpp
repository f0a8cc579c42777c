// The SPR decoder on any bytes: it decodes or refuses, never reading outside
// the image; a decoded image's frames hold exactly their pixels.
#include <cstddef>
#include <cstdint>

#include "viewer/spr_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SprImage image;
    if (!decodeSpr(data, size, image)) {
        if (image.frameCount() != 0) __builtin_trap();
        return 0;
    }
    for (const SprFrame& frame : image.frames) {
        if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height * 4) __builtin_trap();
    }
    return 0;
}
