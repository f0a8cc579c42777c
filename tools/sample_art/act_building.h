// Helpers for laying out the sample's ACT frames.
#pragma once

#include <cmath>

#include "tools/sample_art/canvas.h"
#include "tools/sample_art/palette.h"
#include "tools/sample_art/sprite_files.h"

namespace varnol::sample_art {

inline int rounded(float v) { return static_cast<int>(std::lround(v)); }

inline ActLayerSpec layerAt(int sprite, Placement at) {
    ActLayerSpec layer;
    layer.sprite = sprite;
    layer.x = at.x;
    layer.y = at.y;
    return layer;
}

// Where a canvas point lands, relative to the ACT origin (y downwards), for
// a frame drawn unmirrored and unscaled by the layer.
inline Point landing(int width, int height, const ActLayerSpec& layer, Point p) {
    return {static_cast<float>(layer.x) + p.x - static_cast<float>(width - width / 2),
            static_cast<float>(layer.y) + p.y - static_cast<float>(height - height / 2)};
}

// The mirror image of a frame about the origin's vertical line (the drawn
// frames have odd widths, so the mirrored pixels land exactly).
inline void mirrorFrame(ActFrameSpec& frame) {
    for (ActLayerSpec& layer : frame.layers) {
        layer.x = -layer.x;
        layer.mirror = !layer.mirror;
        layer.rotation = -layer.rotation;
    }
    frame.anchorX = -frame.anchorX;
}

}  // namespace varnol::sample_art
