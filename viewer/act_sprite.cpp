/*
 * Decodes an ACT and an SPR buffer into a new sprite and numbers it from 1 up, so serial 0 never
 * comes from here.
 */
#include "viewer/act_sprite.h"

namespace varnol {

std::unique_ptr<ActSprite> makeActSprite(const uint8_t* act, size_t actLength, const uint8_t* spr,
                                         size_t sprLength) {
    static uint64_t lastSerial = 0;
    auto sprite = std::make_unique<ActSprite>();
    decodeAct(act, actLength, sprite->animation);
    decodeSpr(spr, sprLength, sprite->image);
    sprite->serial = ++lastSerial;
    return sprite;
}

}  // namespace varnol
