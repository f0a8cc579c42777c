// PNG files of pictures, through libpng.
#pragma once

#include <cstdint>
#include <vector>

// The PNG file of a picture of width x height pixels, rows top to bottom,
// each pixel channels bytes (3: red, green, blue; 4: and alpha). False when
// libpng fails or the picture is empty.
bool encodePng(const uint8_t* pixels, int width, int height, int channels, std::vector<uint8_t>& file);
