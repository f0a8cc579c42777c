// Builds SPR file images for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace varnol {

struct SprFixtureFrame {
    uint16_t width = 0;
    uint16_t height = 0;
    // Plain frames: one index per pixel; compressed frames: the run-length
    // data; RGBA frames: 4 bytes a, b, g, r per pixel, bottom row first.
    std::vector<uint8_t> data;
};

struct SprFixture {
    uint16_t version = 0x200;
    std::vector<SprFixtureFrame> indexed;
    std::vector<SprFixtureFrame> rgba;
    // Entry i of the palette holds red i, green i + 1, blue i + 2 and a
    // fourth byte 0x5A unless changed.
    std::array<std::array<uint8_t, 4>, 256> palette;

    SprFixture() {
        for (int i = 0; i < 256; ++i) {
            palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1),
                          static_cast<uint8_t>(i + 2), 0x5A};
        }
    }
};

inline void appendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline std::vector<uint8_t> buildSpr(const SprFixture& spr) {
    std::vector<uint8_t> out = {'S', 'P'};
    appendU16(out, spr.version);
    appendU16(out, static_cast<uint16_t>(spr.indexed.size()));
    if (spr.version != 0x101) appendU16(out, static_cast<uint16_t>(spr.rgba.size()));
    for (const SprFixtureFrame& frame : spr.indexed) {
        appendU16(out, frame.width);
        appendU16(out, frame.height);
        if (spr.version == 0x201) appendU16(out, static_cast<uint16_t>(frame.data.size()));
        out.insert(out.end(), frame.data.begin(), frame.data.end());
    }
    for (const SprFixtureFrame& frame : spr.rgba) {
        appendU16(out, frame.width);
        appendU16(out, frame.height);
        out.insert(out.end(), frame.data.begin(), frame.data.end());
    }
    for (const auto& entry : spr.palette) out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

// The decoded pixel that palette index i of the fixture palette gives.
inline std::array<uint8_t, 4> paletteColour(uint8_t i) {
    if (i == 0) return {0, 0, 0, 0};
    return {i, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2), 255};
}

}  // namespace varnol
