// Small decoders of still pictures held in memory: BMP (uncompressed, 1 to
// 32 bits per pixel), TGA (colour-mapped, true-colour and grey, plain or
// run-length) and PNG (every colour type and depth, not interlaced). Each
// checks every length against the bytes it was given and answers an error
// text instead of a picture when something does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnol::preview {

struct Picture {
    int width = 0;
    int height = 0;
    // width x height pixels of 4 bytes: red, green, blue, alpha; rows top to bottom.
    std::vector<uint8_t> rgba;
};

// The largest picture decoded, in pixels (a header may claim anything).
constexpr size_t kMaxPicturePixels = size_t{1} << 22;

// Each returns true with the picture, or false with a short error text.
bool decodeBmp(const uint8_t* bytes, size_t size, Picture& out, std::string& error);
bool decodeTga(const uint8_t* bytes, size_t size, Picture& out, std::string& error);
bool decodePng(const uint8_t* bytes, size_t size, Picture& out, std::string& error);

}  // namespace varnol::preview
