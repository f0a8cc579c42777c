// JPEG pictures decoded from memory by FLTK's image classes.
#include <FL/Fl_JPEG_Image.H>

#include <cstring>

#include "gui/dialog.h"

namespace varnol::dialog {

bool decodePicture(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba) {
    // The decoder reads no further than the picture's end marker; one is
    // appended so that cut-short bytes end there too.
    std::vector<uint8_t> copy(bytes, bytes + size);
    copy.push_back(0xFF);
    copy.push_back(0xD9);
    Fl_JPEG_Image image("preview", copy.data());
    const int channels = image.d();
    if (image.w() <= 0 || image.h() <= 0 || image.count() < 1 || image.data() == nullptr || channels < 1) return false;
    width = image.w();
    height = image.h();
    const auto* pixels = reinterpret_cast<const uint8_t*>(image.data()[0]);
    const int line = image.ld() > 0 ? image.ld() : width * channels;
    rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = pixels + static_cast<size_t>(y) * line + static_cast<size_t>(x) * channels;
            uint8_t* q = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            q[0] = p[0];
            q[1] = channels >= 3 ? p[1] : p[0];
            q[2] = channels >= 3 ? p[2] : p[0];
        }
    }
    return true;
}

}  // namespace varnol::dialog
