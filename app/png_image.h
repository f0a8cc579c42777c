// PNG files of pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace varnol {

// The PNG file of a picture of width x height pixels, rows top to bottom,
// each pixel channels bytes (3: red, green, blue; 4: and alpha), 8 bits a
// channel, not interlaced. False when the picture is empty or too large to
// encode, or memory runs out.
bool encodePng(const uint8_t* pixels, int width, int height, int channels, std::vector<uint8_t>& file);

}  // namespace varnol
