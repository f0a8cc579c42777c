// One drawable part of a character: an ACT animation and the SPR image whose
// frames its layers place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sprites/act_animation.h"
#include "sprites/spr_image.h"

namespace varnol {

struct ActSprite {
    ActAnimation animation;
    SprImage image;
    // Different for every sprite built in a run, so that the renderer's
    // texture cache never mistakes a new sprite for one that was destroyed.
    uint64_t serial = 0;
};

// Decodes both files into a new sprite. A file that does not decode leaves
// its half empty (no actions, or no frames): such a sprite draws nothing.
std::unique_ptr<ActSprite> makeActSprite(const uint8_t* act, size_t actLength, const uint8_t* spr,
                                         size_t sprLength);

}  // namespace varnol
