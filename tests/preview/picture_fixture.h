// Small pictures written byte by byte for the decoders' tests: the same 2 x 2
// pixels (red, green / blue, white, top row first) in each format.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varnol::picturetest {

using Bytes = std::vector<uint8_t>;

// The expected RGBA pixels, top row first.
inline Bytes expectedPixels() { return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}; }

inline void le16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void le32(Bytes& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
inline void be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back((v >> shift) & 0xFF);
}

// 24 bits per pixel, rows bottom up, each padded to 4 bytes.
inline Bytes bmp24() {
    Bytes b = {'B', 'M'};
    const uint32_t stride = 8;
    le32(b, 54 + stride * 2);
    le32(b, 0);
    le32(b, 54);
    le32(b, 40);
    le32(b, 2);
    le32(b, 2);
    le16(b, 1);
    le16(b, 24);
    for (int i = 0; i < 6; ++i) le32(b, 0);
    const Bytes bottom = {255, 0, 0, 255, 255, 255, 0, 0};  // blue, white (BGR) and padding
    const Bytes top = {0, 0, 255, 0, 255, 0, 0, 0};         // red, green
    b.insert(b.end(), bottom.begin(), bottom.end());
    b.insert(b.end(), top.begin(), top.end());
    return b;
}

// 8 bits per pixel with a four-colour palette, rows top down (negative height).
inline Bytes bmp8TopDown() {
    Bytes b = {'B', 'M'};
    le32(b, 54 + 16 + 8);
    le32(b, 0);
    le32(b, 54 + 16);
    le32(b, 40);
    le32(b, 2);
    le32(b, static_cast<uint32_t>(-2));
    le16(b, 1);
    le16(b, 8);
    le32(b, 0);
    le32(b, 0);
    le32(b, 0);
    le32(b, 0);
    le32(b, 4);  // colours used
    le32(b, 0);
    const Bytes palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    b.insert(b.end(), palette.begin(), palette.end());
    const Bytes rows = {0, 1, 0, 0, 2, 3, 0, 0};
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

inline Bytes tgaHeader(uint8_t type, uint8_t mapType, uint16_t mapLength, uint8_t mapBits, uint8_t bits,
                       uint8_t descriptor) {
    Bytes b = {0, mapType, type};
    le16(b, 0);
    le16(b, mapLength);
    b.push_back(mapBits);
    le16(b, 0);
    le16(b, 0);
    le16(b, 2);
    le16(b, 2);
    b.push_back(bits);
    b.push_back(descriptor);
    return b;
}

// True colour, 24 bits, rows bottom up.
inline Bytes tga24() {
    Bytes b = tgaHeader(2, 0, 0, 0, 24, 0);
    const Bytes pixels = {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0};
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// Run-length true colour, 32 bits, rows top down: a raw packet of three, then a run of one.
inline Bytes tgaRle32() {
    Bytes b = tgaHeader(10, 0, 0, 0, 32, 0x28);
    const Bytes packets = {0x02, 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0x80, 255, 255, 255, 255};
    b.insert(b.end(), packets.begin(), packets.end());
    return b;
}

// Colour-mapped, a 24-bit map of four entries, rows top down.
inline Bytes tgaMapped() {
    Bytes b = tgaHeader(1, 1, 4, 24, 8, 0x20);
    const Bytes map = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    b.insert(b.end(), map.begin(), map.end());
    const Bytes pixels = {0, 1, 2, 3};
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

inline void pngChunk(Bytes& b, const char* type, const Bytes& data) {
    be32(b, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    b.insert(b.end(), typed.begin(), typed.end());
    be32(b, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG of the given colour type (8 bits) from its filtered rows (each with its filter byte).
inline Bytes png(uint8_t colourType, const Bytes& rows, const Bytes& palette = {}) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    be32(header, 2);
    be32(header, 2);
    header.push_back(8);
    header.push_back(colourType);
    header.push_back(0);
    header.push_back(0);
    header.push_back(0);
    pngChunk(b, "IHDR", header);
    if (!palette.empty()) pngChunk(b, "PLTE", palette);
    uLongf length = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(length);
    compress(packed.data(), &length, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(length);
    pngChunk(b, "IDAT", packed);
    pngChunk(b, "IEND", {});
    return b;
}

// RGB, the first row unfiltered, the second with the "up" filter.
inline Bytes pngRgb() {
    return png(2, {0, 255, 0, 0, 0, 255, 0,  // red, green
                   2, 1, 0, 255, 255, 0, 255});  // blue, white as differences from the row above
}

// RGBA with the "sub" and the Paeth filters.
inline Bytes pngRgbaFiltered() {
    return png(6, {1, 255, 0, 0, 255, 1, 255, 0, 0,  // red; green = red + (1, 255, 0, 0)
                   4, 1, 0, 255, 0, 255, 0, 0, 0});  // Paeth: blue from above (red), white from the left
}

inline Bytes pngPalette() { return png(3, {0, 0, 1, 0, 2, 3}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}); }

}  // namespace varnol::picturetest
