// JPEG pictures decoded from memory by the system's picture loader
// (OleLoadPicture), drawn into a 32-bit DIB to read the pixels back.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include "gui/dialog.h"

namespace varnol::dialog {

// Copies the bytes into a global memory block, loads a picture from a stream over it, renders that
// into a bitmap and reorders the pixels as RGBA. The outputs are written only once rendering has
// succeeded, so a false return leaves them as they were.
bool decodePicture(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba) {
    // The loader takes the size as a signed 32-bit LONG, so 0x7FFFFFFF is the largest that fits.
    if (size == 0 || size > 0x7FFFFFFF) return false;
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, size);
    if (global == nullptr) return false;
    void* at = GlobalLock(global);
    if (at == nullptr) {
        GlobalFree(global);
        return false;
    }
    CopyMemory(at, bytes, size);
    GlobalUnlock(global);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last release; only a failure here
    // still needs GlobalFree.
    if (FAILED(CreateStreamOnHGlobal(global, TRUE, &stream))) {
        GlobalFree(global);
        return false;
    }
    IPicture* picture = nullptr;
    const HRESULT loaded = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                          reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(loaded) || picture == nullptr) return false;
    OLE_XSIZE_HIMETRIC metricWidth = 0;
    OLE_YSIZE_HIMETRIC metricHeight = 0;
    picture->get_Width(&metricWidth);
    picture->get_Height(&metricHeight);
    HDC screen = GetDC(nullptr);
    // HIMETRIC units are 0.01 mm, 2540 to the inch: at 96 dpi a width of 16933 gives 640 pixels,
    // rounded to nearest.
    const int w = MulDiv(metricWidth, GetDeviceCaps(screen, LOGPIXELSX), 2540);
    const int h = MulDiv(metricHeight, GetDeviceCaps(screen, LOGPIXELSY), 2540);
    bool decoded = false;
    // At most 4194304 pixels, such as 2048 x 2048; the product is widened first so that it cannot
    // overflow an int.
    if (w > 0 && h > 0 && static_cast<long long>(w) * h <= (1LL << 22)) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // rows top to bottom
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        HDC memory = CreateCompatibleDC(screen);
        if (bitmap != nullptr && memory != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            // The picture's own y axis points up, so the source starts at its full height and runs
            // by a negative one.
            if (SUCCEEDED(picture->Render(memory, 0, 0, w, h, 0, metricHeight, metricWidth, -metricHeight, nullptr))) {
                // GDI may batch drawing, so it must finish before the bitmap's memory is read
                // directly.
                GdiFlush();
                width = w;
                height = h;
                rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
                const auto* source = static_cast<const uint8_t*>(pixels);
                // Rows of 32-bit pixels have no padding, so one index runs through the whole
                // image.
                for (size_t i = 0; i < rgba.size(); i += 4) {
                    // The DIB stores blue, green, red and an unused byte.
                    rgba[i] = source[i + 2];
                    rgba[i + 1] = source[i + 1];
                    rgba[i + 2] = source[i];
                    rgba[i + 3] = 255;
                }
                decoded = true;
            }
            // A bitmap still selected into a context cannot be deleted.
            SelectObject(memory, old);
        }
        if (memory != nullptr) DeleteDC(memory);
        if (bitmap != nullptr) DeleteObject(bitmap);
    }
    ReleaseDC(nullptr, screen);
    picture->Release();
    return decoded;
}

}  // namespace varnol::dialog
