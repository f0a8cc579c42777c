// The ACT decoder on any bytes, and quillet's writer on what it decodes: a
// decoded file written back gives the bytes it was decoded from (the file
// may go on behind the last delay), and decodes to the same again.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sprites/act_animation.h"
#include "sprites/act_writer.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ActAnimation animation;
    if (!decodeAct(data, size, animation)) {
        if (!animation.actions.empty()) std::abort();
        return 0;
    }
    // Every accessor stays inside what was decoded.
    for (int action = 0; action < animation.actionCount(); ++action) {
        animation.frameDelay(action);
        for (int frame = 0; frame < animation.frameCount(action); ++frame) {
            animation.anchorOf(action, frame);
            animation.eventName(animation.eventIndexOf(action, frame));
            for (int layer = 0; layer < animation.layerCount(action, frame); ++layer) {
                animation.layerAt(action, frame, layer);
            }
        }
    }
    std::vector<uint8_t> image;
    if (!serializeAct(animation, image)) std::abort();
    if (image.size() > size || std::memcmp(image.data(), data, image.size()) != 0) std::abort();
    ActAnimation again;
    if (!decodeAct(image.data(), image.size(), again)) std::abort();
    return 0;
}
