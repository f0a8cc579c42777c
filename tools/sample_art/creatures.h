// The sample monster (a small round creature with a sprout; a variant wears
// a star on its head) and the sample NPC (a hooded guide with a lantern).
#pragma once

#include "tools/sample_art/canvas.h"
#include "tools/sample_art/figure.h"

namespace varnol::sample_art {

constexpr int kCreatureWidth = 33;
constexpr int kCreatureHeight = 31;
constexpr float kCreatureBottom = 29.0f;  // canvas row where it touches the ground
constexpr float kCreatureTop = 6.0f;
constexpr int kStarSize = 15;

constexpr int kGuideWidth = 41;
constexpr int kGuideHeight = 67;
constexpr float kGuideGround = 65.0f;
constexpr Point kGuideLantern{8.0f, 25.0f};
constexpr int kGlowSize = 17;

IndexedCanvas drawCreature(View view);
IndexedCanvas drawStar();
// The guide faces the viewer (front) or down-left (frontLeft).
IndexedCanvas drawGuide(View view);
// A white disc that the guide's layers tint into lantern light.
IndexedCanvas drawGlow();

}  // namespace varnol::sample_art
