// The sample character's palette: a few named colours of our own choosing.
// Index 0 is the transparent colour of every SPR image.
#pragma once

#include <cmath>

#include "tools/sample_art/sprite_files.h"

namespace varnol::sample_art {

enum Colour : uint8_t {
    kClear = 0,
    kInk,  // outlines
    kSkin,
    kSkinShade,
    kHairBrown,
    kHairBrownLight,
    kHairDark,
    kHairDarkLight,
    kTunic,  // the male body
    kTunicDark,
    kDress,  // the female body
    kDressDark,
    kTrousers,
    kBoots,
    kBelt,
    kEye,
    kWhite,
    kMetal,
    kMetalDark,
    kWood,
    kWoodDark,
    kShieldFace,
    kGold,
    kHat,
    kHatDark,
    kStar,
    kBlob,
    kBlobDark,
    kBlobLight,
    kRobe,
    kRobeDark,
    kLantern,
    kCheek,
    kColourCount
};

inline Palette samplePalette() {
    Palette palette{};
    const Rgb colours[kColourCount] = {
        {0, 0, 0},       {44, 32, 36},    {246, 208, 170}, {214, 168, 130}, {120, 74, 40},
        {160, 108, 60},  {52, 44, 70},    {86, 76, 110},   {62, 108, 196},  {40, 72, 140},
        {200, 64, 84},   {146, 40, 60},   {96, 86, 74},    {78, 54, 40},    {176, 128, 52},
        {24, 24, 36},    {250, 250, 246}, {206, 212, 222}, {140, 148, 166}, {164, 112, 64},
        {112, 74, 40},   {186, 52, 44},   {232, 188, 64},  {72, 164, 92},   {44, 116, 62},
        {252, 226, 70},  {96, 204, 184},  {52, 150, 132},  {180, 240, 226}, {124, 84, 156},
        {84, 56, 110},   {255, 214, 120}, {244, 150, 150},
    };
    for (int i = 0; i < kColourCount; ++i) palette[i] = colours[i];
    return palette;
}

// Placing a frame: where its pixels land relative to the ACT origin.
// A canvas point (px, py) of a frame drawn by a layer at (x, y) with scales
// (sx, sy) lands at (x + (px - cx) sx, y + (py - cy) sy), y downwards, where
// (cx, cy) = (w - w / 2, h - h / 2) is the frame's centre as the viewer
// places it. A mirrored layer lands at the mirror image about x = 0 when the
// frame's width is odd.
struct Placement {
    int x;
    int y;
};

inline Placement placePoint(int width, int height, float px, float py, float targetX, float targetY,
                            float xScale = 1.0f, float yScale = 1.0f) {
    const float cx = static_cast<float>(width - width / 2);
    const float cy = static_cast<float>(height - height / 2);
    return {static_cast<int>(std::lround(targetX - (px - cx) * xScale)),
            static_cast<int>(std::lround(targetY - (py - cy) * yScale))};
}

}  // namespace varnol::sample_art
