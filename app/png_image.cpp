// The PNG encoder is stb's image writer (header-only, built here), with the
// image data deflated by zlib at its default level instead of the writer's
// own compressor, which makes larger files.
#include "app/png_image.h"

#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <new>

namespace varnol {

namespace {

// The writer's compressor: a zlib stream of the data in memory from
// malloc, which the writer frees. The writer's level is left aside for
// zlib's default.
unsigned char* deflateForPng(unsigned char* data, int length, int* outLength, int /*level*/) {
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out == nullptr) return nullptr;
    if (compress2(out, &size, data, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK ||
        size > static_cast<uLongf>(INT_MAX)) {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}

}  // namespace

}  // namespace varnol

#define STBIW_ZLIB_COMPRESS varnol::deflateForPng
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace varnol {

namespace {

struct Output {
    std::vector<uint8_t>* file;
    bool full = false;  // memory ran out
};

// The writer hands over the whole file at once.
void appendBytes(void* context, void* bytes, int length) {
    auto* output = static_cast<Output*>(context);
    const auto* from = static_cast<const uint8_t*>(bytes);
    try {
        output->file->insert(output->file->end(), from, from + length);
    } catch (const std::bad_alloc&) {
        output->full = true;
    }
}

}  // namespace

bool encodePng(const uint8_t* pixels, int width, int height, int channels, std::vector<uint8_t>& file) {
    file.clear();
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return false;
    // The writer counts the filtered rows (a filter byte and the row's
    // bytes each) in an int.
    const long long filtered = (static_cast<long long>(width) * channels + 1) * height;
    if (filtered > INT_MAX) return false;
    Output output{&file};
    if (stbi_write_png_to_func(appendBytes, &output, width, height, channels, pixels, width * channels) == 0 ||
        output.full) {
        file.clear();
        return false;
    }
    return true;
}

}  // namespace varnol
