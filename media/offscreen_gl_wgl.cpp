// Offscreen drawing on Windows: a WGL context on a memory device context
// whose bitmap is a DIB section, with a pixel format that draws to a bitmap.
// The system's generic software GL (OpenGL 1.1) renders into such a bitmap;
// no window and no desktop are needed. Wine hands the same request to the
// host's Mesa.
#include "media/offscreen_gl.h"
#include "media/opengl.h"

namespace varnol::platform {

struct OffscreenGl::Context {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    HGLRC handle = nullptr;

    // A memory device context with a bitmap of that depth selected, its
    // pixel format set and a rendering context on it; false (and nothing
    // kept) when any step fails.
    bool make(int width, int height, WORD bitsPerPixel);

    void release() {
        if (handle != nullptr) {
            if (wglGetCurrentContext() == handle) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(handle);
        }
        if (bitmap != nullptr) {
            SelectObject(dc, previousBitmap);
            DeleteObject(bitmap);
        }
        if (dc != nullptr) DeleteDC(dc);
        handle = nullptr;
        bitmap = nullptr;
        previousBitmap = nullptr;
        dc = nullptr;
    }
};

OffscreenGl::OffscreenGl(int width, int height)
    : context_(std::make_unique<Context>()), width_(width), height_(height) {}

namespace {

// A bottom-up DIB section (rows bottom first, as GL reads them back).
HBITMAP makeBitmap(HDC dc, int width, int height, WORD bitsPerPixel) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitsPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// Chooses and sets an RGBA format that OpenGL draws into the bitmap with, of
// the bitmap's depth. False when the system has none.
bool setBitmapPixelFormat(HDC dc, BYTE bitsPerPixel) {
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_SUPPORT_GDI;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = bitsPerPixel;
    wanted.cDepthBits = 16;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(dc, &wanted);
    if (format == 0) return false;
    PIXELFORMATDESCRIPTOR chosen{};
    if (DescribePixelFormat(dc, format, sizeof chosen, &chosen) == 0) return false;
    // The closest match may be a window format, or one of another depth,
    // neither of which draws into this bitmap.
    const DWORD needed = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL;
    if ((chosen.dwFlags & needed) != needed || chosen.iPixelType != PFD_TYPE_RGBA ||
        chosen.cColorBits != bitsPerPixel) {
        return false;
    }
    return SetPixelFormat(dc, format, &chosen) != FALSE;
}

}  // namespace

bool OffscreenGl::Context::make(int width, int height, WORD bitsPerPixel) {
    dc = CreateCompatibleDC(nullptr);
    if (dc != nullptr) bitmap = makeBitmap(dc, width, height, bitsPerPixel);
    if (bitmap != nullptr) {
        previousBitmap = SelectObject(dc, bitmap);
        if (setBitmapPixelFormat(dc, static_cast<BYTE>(bitsPerPixel))) handle = wglCreateContext(dc);
    }
    if (handle != nullptr) return true;
    release();
    return false;
}

std::unique_ptr<OffscreenGl> OffscreenGl::create(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<OffscreenGl> gl(new OffscreenGl(width, height));
    // 32 bits a pixel first; a system that draws only into 24-bit bitmaps
    // gets one of those. A device context keeps its first pixel format, so
    // each try makes its own.
    if (!gl->context_->make(width, height, 32) && !gl->context_->make(width, height, 24)) {
        return nullptr;
    }
    if (!gl->makeCurrent()) return nullptr;
    return gl;
}

OffscreenGl::~OffscreenGl() { context_->release(); }

bool OffscreenGl::makeCurrent() { return wglMakeCurrent(context_->dc, context_->handle) != FALSE; }

std::vector<uint8_t> OffscreenGl::readPixels() {
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glFinish();
    // Alpha is what the format keeps: the generic one keeps none, and its
    // pixels read back opaque.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace varnol::platform
