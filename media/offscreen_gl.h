// An OpenGL context that draws into memory instead of a window: for tests,
// benchmarks and drawing pictures without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace varnol::platform {

class OffscreenGl {
public:
    // A context with an RGBA colour buffer and a depth buffer of
    // width x height pixels, or nullptr when none can be made.
    static std::unique_ptr<OffscreenGl> create(int width, int height);
    ~OffscreenGl();
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    // Makes this context current for the calling thread.
    bool makeCurrent();
    int width() const { return width_; }
    int height() const { return height_; }
    // Waits for the drawing to finish and returns the picture: width x height
    // pixels of red, green, blue, alpha, the bottom row first.
    std::vector<uint8_t> readPixels();

private:
    OffscreenGl(int width, int height);
    struct Context;
    std::unique_ptr<Context> context_;
    int width_;
    int height_;
};

}  // namespace varnol::platform
