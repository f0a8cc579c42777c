// Offscreen drawing with Mesa's software context, which renders into a
// buffer of ours.
#include <GL/osmesa.h>

#include "platform/offscreen_gl.h"
#include "platform/opengl.h"

// Mesa's software renderer keeps a few allocations of its own until the
// process ends; a leak check (sanitizer builds) leaves them out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace platform {

struct OffscreenGl::Context {
    OSMesaContext handle = nullptr;
    std::vector<uint8_t> buffer;
};

OffscreenGl::OffscreenGl(int width, int height)
    : context_(std::make_unique<Context>()), width_(width), height_(height) {}

std::unique_ptr<OffscreenGl> OffscreenGl::create(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<OffscreenGl> gl(new OffscreenGl(width, height));
    gl->context_->handle = OSMesaCreateContextExt(OSMESA_RGBA, 8, 0, 0, nullptr);
    if (gl->context_->handle == nullptr) return nullptr;
    gl->context_->buffer.assign(static_cast<size_t>(width) * height * 4, 0);
    if (!gl->makeCurrent()) return nullptr;
    return gl;
}

OffscreenGl::~OffscreenGl() {
    if (context_->handle != nullptr) OSMesaDestroyContext(context_->handle);
}

bool OffscreenGl::makeCurrent() {
    return OSMesaMakeCurrent(context_->handle, context_->buffer.data(), GL_UNSIGNED_BYTE, width_,
                             height_) == GL_TRUE;
}

std::vector<uint8_t> OffscreenGl::readPixels() {
    glFinish();
    // Mesa's buffer already holds the rows bottom first.
    return context_->buffer;
}

}  // namespace platform
