/*
 * Encodes a block of pixels as a PNG file in memory: libpng hands its output to appendBytes, which
 * adds it to the caller's vector. On failure that vector is left empty.
 */
#include "app/png_image.h"

#include <png.h>

#include <csetjmp>

namespace {

void appendBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    file->insert(file->end(), bytes, bytes + length);
}

// Has to exist although it does nothing: with a null callback libpng would use its own flush,
// which takes the I/O pointer for a FILE.
void noFlush(png_structp) {}

}  // namespace

bool encodePng(const uint8_t* pixels, int width, int height, int channels, std::vector<uint8_t>& file) {
    file.clear();
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp, so the error return after a long jump still destroys it normally.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // libpng reports its errors by a long jump back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        file.clear();
        return false;
    }
    png_set_write_fn(png, &file, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Rows follow each other without padding: 5 pixels of 3 channels take 15 bytes.
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels + stride * y);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
