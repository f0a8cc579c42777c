// The preview's picture decoders on any bytes: the first byte chooses BMP,
// TGA or PNG, the rest is the picture. Each decodes or refuses with an error
// text, never reading outside the bytes; a decoded picture holds exactly its
// pixels and no more than the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "preview/picture_decode.h"

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using Decoder = bool (*)(const uint8_t*, size_t, preview::Picture&, std::string&);
    static const Decoder kDecoders[3] = {preview::decodeBmp, preview::decodeTga, preview::decodePng};
    preview::Picture picture;
    std::string error;
    if (!kDecoders[data[0] % 3](data + 1, size - 1, picture, error)) {
        if (error.empty() || !picture.rgba.empty()) std::abort();
        return 0;
    }
    const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    if (picture.width <= 0 || picture.height <= 0 || pixels > preview::kMaxPicturePixels) std::abort();
    if (picture.rgba.size() != pixels * 4) std::abort();
    return 0;
}
