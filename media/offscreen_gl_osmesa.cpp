// Offscreen drawing with Mesa's software context, which renders into a
// buffer of ours.
//
// The renderer is set up for small pictures drawn by a command-line program:
// one rendering thread (its pool of threads, each with its stack and heap,
// costs more address space than a memory-limited run may have), and no
// shader cache, which it would otherwise keep below the user's home
// directory, outside anything the program was asked to write. Mesa reads
// these settings from the environment when the first context is made.
#include <GL/osmesa.h>
#include <stdlib.h>

#include "media/offscreen_gl.h"
#include "media/opengl.h"

// Mesa's software renderer keeps a few allocations of its own until the
// process ends; a leak check (sanitizer builds) leaves them out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace varnol::platform {

struct OffscreenGl::Context {
    OSMesaContext handle = nullptr;
    std::vector<uint8_t> buffer;
};

OffscreenGl::OffscreenGl(int width, int height)
    : context_(std::make_unique<Context>()), width_(width), height_(height) {}

namespace {

void setUpRenderer() {
    setenv("LP_NUM_THREADS", "1", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

}  // namespace

std::unique_ptr<OffscreenGl> OffscreenGl::create(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    setUpRenderer();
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

}  // namespace varnol::platform
