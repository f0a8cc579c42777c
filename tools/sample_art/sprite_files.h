// Writes the sample character's files: SPR images (run-length coded indexed
// frames and RGBA frames), ACT animations and WAV tones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_art/canvas.h"

namespace varnol::sample_art {

struct Rgb {
    uint8_t red, green, blue;
};
using Palette = std::array<Rgb, 256>;

// Version 0x201: indexed frames run-length coded (runs of transparent
// pixels), then the RGBA frames, then the palette.
std::vector<uint8_t> encodeSpr(const std::vector<IndexedCanvas>& indexed, const std::vector<RgbaCanvas>& rgba,
                               const Palette& palette);

struct ActLayerSpec {
    int x = 0;  // offset of the frame's centre from the origin, y downwards
    int y = 0;
    int sprite = 0;  // -1: an empty layer
    bool mirror = false;
    Rgba colour{255, 255, 255, 255};
    float xScale = 1.0f;
    float yScale = 1.0f;  // versions below 0x204 store one scale (xScale)
    int rotation = 0;     // degrees, clockwise
    bool rgbaFrame = false;
    int width = 0;  // 0x205: the size the layer was made for
    int height = 0;
};

struct ActFrameSpec {
    std::vector<ActLayerSpec> layers;
    int event = -1;
    bool hasAnchor = false;
    int anchorX = 0;
    int anchorY = 0;
};

struct ActActionSpec {
    std::vector<ActFrameSpec> frames;
    float delay = 1.0f;
};

struct ActSpec {
    uint16_t version = 0x204;  // 0x203, 0x204 or 0x205
    std::vector<ActActionSpec> actions;
    std::vector<std::string> events;
};

std::vector<uint8_t> encodeAct(const ActSpec& act);

// A mono 16-bit WAV file: a sine tone gliding from one frequency to another,
// with a short attack and an exponential fade.
std::vector<uint8_t> encodeTone(int sampleRate, double seconds, double fromHz, double toHz, double volume);

}  // namespace varnol::sample_art
