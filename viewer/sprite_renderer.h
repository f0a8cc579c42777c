// Draws decoded sprites with OpenGL 1.1 into whatever context is current:
// one SPR frame as a textured quad, one ACT frame as its stack of layers, one
// ACT frame fixed by its anchor to a point. World coordinates: x to the
// right, y upwards, every quad in the plane z = 0; what is drawn later covers
// what was drawn earlier (no depth test).
//
// Each frame's texture is uploaded once and kept, keyed by sprite and frame;
// the picture is the same as uploading it for every draw.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "viewer/act_sprite.h"
#include "viewer/view_camera.h"

namespace varnol {

// The Windows colour value of the background: red in the low byte, then green,
// then blue. The initial background is a light grey (192, 192, 192).
constexpr uint32_t kDefaultBackground = 12632256;

// The largest texture side. A frame side above it is resampled (nearest
// pixel) to this many texels and the quad keeps the frame's real size.
constexpr int kMaxTextureSide = 1024;

// The texture side for a frame side: the smallest of 64, 128, 256, 512 that
// holds it, else 1024.
int textureSide(int pixels);

struct LayerColour {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    uint8_t alpha = 255;
};

// How one SPR frame is placed: its centre pixel on (x, y).
struct ImagePlacement {
    float x = 0.0f;
    float y = 0.0f;
    float xScale = 1.0f;
    float yScale = 1.0f;
    LayerColour colour;
    int rotation = 0;  // degrees, clockwise on screen
    bool mirror = false;
};

// The quad's corners in drawing order, with the texture coordinates (0, 1),
// (1, 1), (1, 0), (0, 0): left-bottom, right-bottom, right-top, left-top. For
// a mirrored image "left" is the side where the texture's left edge lies,
// which is on the right.
struct ImageQuad {
    float x[4];
    float y[4];
};

ImageQuad imageQuad(int width, int height, const ImagePlacement& placement);

// One image as drawImage drew it: its texture, corners and colour.
struct DrawnQuad {
    unsigned texture;
    ImageQuad quad;
    LayerColour colour;
};

class SpriteRenderer {
public:
    SpriteRenderer() = default;
    SpriteRenderer(const SpriteRenderer&) = delete;
    SpriteRenderer& operator=(const SpriteRenderer&) = delete;

    // Viewport 300 x 300, clears to the background colour, blending of source
    // alpha over the picture, both faces filled; then flushes.
    void clearToBackground(uint32_t background);
    // The same without the flush, as the first step of drawing a picture.
    void beginPicture(uint32_t background);
    // The projection of the camera (an orthographic box of 4 z x 4 z world
    // units around the target) and an identity model-view matrix.
    void applyCamera(const ViewCamera& camera);

    void drawImage(const ActSprite& sprite, int frameNumber, const ImagePlacement& placement);
    // Every layer of one ACT frame, the first one underneath.
    void drawFrame(const ActSprite& sprite, float originX, float originY, int action, int frame);
    // drawFrame with the frame's anchor placed on the point.
    void drawFrameAtAnchor(const ActSprite& sprite, float pointX, float pointY, int action,
                           int frame);

    // Deletes the textures of every sprite that is not in the list. Call with
    // the context current, before drawing a scene.
    void keepOnlySprites(const std::vector<uint64_t>& serials);
    // Deletes every cached texture. Call with the context current; textures
    // that are never released go with their context.
    void releaseTextures();

    // Number of uploads so far (each frame of a sprite once until released).
    uint64_t uploadCount() const { return uploads_; }
    // While set, every image drawn is also appended to the list (the
    // benchmark replays them as its floor).
    void recordQuads(std::vector<DrawnQuad>* into) { recorded_ = into; }

private:
    unsigned textureFor(const ActSprite& sprite, int frameNumber);
    unsigned upload(const SprFrame& frame);

    struct SpriteTextures {
        std::vector<unsigned> names;  // 0 where the frame has not been uploaded
        size_t bytes = 0;
    };
    std::unordered_map<uint64_t, SpriteTextures> textures_;
    size_t cachedBytes_ = 0;
    uint64_t uploads_ = 0;
    std::vector<DrawnQuad>* recorded_ = nullptr;
};

}  // namespace varnol
