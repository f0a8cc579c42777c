// Decoded SPR sprite files: every frame turned once, at load time, into an
// RGBA pixel plane ready for texture upload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnol {

constexpr size_t kSprPaletteSize = 1024;  // 256 entries of 4 bytes, at the file's end

struct SprFrame {
    int width = 0;
    int height = 0;
    // width x height pixels of 4 bytes in the memory order red, green, blue,
    // alpha, rows top to bottom.
    std::vector<uint8_t> pixels;
};

struct SprImage {
    int indexedCount = 0;
    int rgbaCount = 0;
    // The indexed frames first, then the RGBA frames: RGBA frame k is frame
    // number indexedCount + k.
    std::vector<SprFrame> frames;
    // The palette as stored, one little-endian word per entry (0x??BBGGRR).
    std::array<uint32_t, 256> palette{};

    int frameCount() const { return static_cast<int>(frames.size()); }
    // The frame, or nullptr for a number outside 0 to frameCount() - 1.
    const SprFrame* frame(int number) const;
};

// Upper bound on the pixels that the run-length frames of one file may expand
// to. Their data can describe any number of transparent pixels in a few bytes,
// so without a bound a tiny file could ask for gigabytes.
constexpr size_t kSprMaxCompressedPixels = size_t{1} << 26;

// Decodes a complete SPR file image into `out`, replacing what it held.
// Returns false, and leaves `out` without frames, for an empty image, a wrong
// magic, a file too short for its header and palette, frame records that run
// into the palette or past the end, or run-length frames beyond the bound
// above. Never reads outside the image.
bool decodeSpr(const uint8_t* bytes, size_t size, SprImage& out);

}  // namespace varnol
