// The SPR decoder on any bytes: it decodes or refuses, never reading outside
// the image; a decoded image's frames hold exactly their pixels.
#include <cstddef>
#include <cstdlib>
#include <cstdint>

#include "sprites/spr_image.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SprImage image;
    if (!decodeSpr(data, size, image)) {
        if (image.frameCount() != 0) std::abort();
        return 0;
    }
    for (const SprFrame& frame : image.frames) {
        if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height * 4) std::abort();
    }
    return 0;
}
