/*
 * Draws sprite frames as blended, textured quads and keeps their textures for reuse. A picture
 * starts with beginPicture and applyCamera; drawFrame then turns each layer into a placement, and
 * drawImage fetches the texture, computes the corners and issues the quad. textureFor uploads on
 * first use and records the bytes held, a total that keepOnlySprites and releaseTextures must keep
 * in step with the map. Texture names belong to the OpenGL context, so drawing, uploading and
 * deleting need that context current.
 */
#include "viewer/sprite_renderer.h"

#include <algorithm>
#include <cmath>

#include "media/opengl.h"

namespace varnol {

namespace {

// Degrees to radians, in single precision.
constexpr float kRadiansPerDegree = 0.0174532924f;

// Cached textures beyond this many bytes are all dropped before the next
// upload, so a long session over many large sprites stays bounded.
constexpr size_t kTextureCacheLimit = size_t{64} << 20;

// The quad's extent along one side: the texture side, or the frame's own side
// when the frame is larger than the largest texture (it is then resampled to
// fill the whole texture).
int quadExtent(int pixels) { return pixels > kMaxTextureSide ? pixels : textureSide(pixels); }

// Texel i of a texture side takes the frame's pixel sourceIndex(i).
int sourceIndex(int texel, int pixels) {
    // A frame that fits is copied one to one. A side of 2048 is halved instead: texel 1 takes
    // pixel 2 and texel 1023 takes pixel 2046. The 64-bit product keeps large sides from
    // overflowing.
    if (pixels <= kMaxTextureSide) return texel;
    return static_cast<int>(static_cast<int64_t>(texel) * pixels / kMaxTextureSide);
}

// Counts the padded texture, not the frame: 100 x 50 pixels occupy 128 x 64 texels, or 32768
// bytes. Both the upload buffer and the cache total use this size.
size_t textureBytes(const SprFrame& frame) {
    return static_cast<size_t>(textureSide(frame.width)) * textureSide(frame.height) * 4;
}

}  // namespace

// Zero and negative sides also give 64; drawImage filters such frames out beforehand.
int textureSide(int pixels) {
    for (int side : {64, 128, 256, 512}) {
        if (pixels <= side) return side;
    }
    return kMaxTextureSide;
}

// The quad covers the whole texture including its padding, so it is usually lopsided around the
// origin. At scale 1 a 100 x 50 frame runs from x = -50 to 78 and from y = 25 down to -39, with
// the visible part ending at x = 50 and y = -25.
ImageQuad imageQuad(int width, int height, const ImagePlacement& p) {
    const float extentX = static_cast<float>(quadExtent(width));
    const float extentY = static_cast<float>(quadExtent(height));
    float left;
    float right;
    if (p.mirror) {
        // For width 100, t is 49 and left becomes 51, so the visible part runs from 51 down to
        // -49. Pixel 50 then covers x from 0 to 1, just as it does unmirrored.
        const int t = static_cast<int>((static_cast<float>(width) - 0.5f) * 0.5f);
        left = p.xScale * static_cast<float>(width - t);
        right = left - p.xScale * extentX;
    } else {
        left = -p.xScale * static_cast<float>(width - width / 2);
        right = left + p.xScale * extentX;
    }
    const float top = p.yScale * static_cast<float>(height - height / 2);
    const float bottom = top - p.yScale * extentY;

    ImageQuad quad{{left, right, right, left}, {bottom, bottom, top, top}};
    // Rotation works around the origin, so it has to come after scaling and before the move to
    // (p.x, p.y). With y upwards these signs turn clockwise: at 90 degrees (1, 0) becomes (0, -1).
    if (p.rotation != 0) {
        const float a = static_cast<float>(p.rotation) * kRadiansPerDegree;
        const float c = std::cos(a);
        const float s = std::sin(a);
        for (int i = 0; i < 4; ++i) {
            const float x = quad.x[i];
            const float y = quad.y[i];
            quad.x[i] = x * c + y * s;
            quad.y[i] = y * c - x * s;
        }
    }
    for (int i = 0; i < 4; ++i) {
        quad.x[i] += p.x;
        quad.y[i] += p.y;
    }
    return quad;
}

void SpriteRenderer::clearToBackground(uint32_t background) {
    beginPicture(background);
    glFlush();
}

void SpriteRenderer::beginPicture(uint32_t background) {
    glViewport(0, 0, kPictureSize, kPictureSize);
    glClearColor(static_cast<float>(background & 0xFF) / 255.0f,
                 static_cast<float>((background >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((background >> 16) & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // drawImage relies on this blending: the zero-alpha texels that pad a frame leave the picture
    // beneath them unchanged.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void SpriteRenderer::applyCamera(const ViewCamera& camera) {
    const double z = camera.halfExtent;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is negative, which an orthographic projection permits, so geometry behind the
    // eye is still drawn.
    glOrtho(-2.0 * z, 2.0 * z, -2.0 * z, 2.0 * z, -5000.0, 5000.0);
    const Vec3 eye = camera.target - camera.direction * camera.halfExtent;
    // The view is multiplied into the projection matrix, after glOrtho, so that vertices pass
    // through the view first. The model-view matrix can then stay the identity.
    gluLookAt(eye.x, eye.y, eye.z, camera.target.x, camera.target.y, camera.target.z, camera.up.x,
              camera.up.y, camera.up.z);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Expects four bytes per pixel in rows without gaps, and positive sides. The new texture is left
// bound, and the caller owns its name.
unsigned SpriteRenderer::upload(const SprFrame& frame) {
    const int textureWidth = textureSide(frame.width);
    const int textureHeight = textureSide(frame.height);
    const int usedWidth = std::min(frame.width, kMaxTextureSide);
    const int usedHeight = std::min(frame.height, kMaxTextureSide);

    // The frame in the texture's top-left corner, zeros (transparent) around it.
    std::vector<uint8_t> texels(textureBytes(frame), 0);
    for (int row = 0; row < usedHeight; ++row) {
        const uint8_t* from = frame.pixels.data() +
                              static_cast<size_t>(sourceIndex(row, frame.height)) * frame.width * 4;
        uint8_t* to = texels.data() + static_cast<size_t>(row) * textureWidth * 4;
        // An unreduced width lets the whole row be copied at once, even when rows are being
        // skipped because the height is too large.
        if (usedWidth == frame.width) {
            std::copy(from, from + static_cast<size_t>(usedWidth) * 4, to);
            continue;
        }
        for (int column = 0; column < usedWidth; ++column) {
            const uint8_t* pixel = from + static_cast<size_t>(sourceIndex(column, frame.width)) * 4;
            std::copy(pixel, pixel + 4, to + static_cast<size_t>(column) * 4);
        }
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter needs mipmaps, and without them the texture would be
    // incomplete. Nearest sampling also keeps the transparent padding from bleeding into the
    // frame's edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    ++uploads_;
    return name;
}

// The frame number must already be valid, as drawImage ensures. The serial is the only identity
// checked, so one serial has to stand for one unchanged set of frames.
unsigned SpriteRenderer::textureFor(const ActSprite& sprite, int frameNumber) {
    const auto found = textures_.find(sprite.serial);
    if (found != textures_.end() && found->second.names[frameNumber] != 0) {
        return found->second.names[frameNumber];
    }
    const SprFrame& frame = sprite.image.frames[frameNumber];
    const size_t bytes = textureBytes(frame);
    // This must come before the reference below is taken, because releasing clears the map and
    // would leave that reference dangling.
    if (cachedBytes_ + bytes > kTextureCacheLimit) releaseTextures();
    SpriteTextures& cached = textures_[sprite.serial];
    // Zero can mark a frame not yet uploaded because glGenTextures does not hand out the name 0.
    if (cached.names.empty()) cached.names.assign(sprite.image.frames.size(), 0);
    cached.names[frameNumber] = upload(frame);
    cached.bytes += bytes;
    cachedBytes_ += bytes;
    return cached.names[frameNumber];
}

void SpriteRenderer::drawImage(const ActSprite& sprite, int frameNumber, const ImagePlacement& placement) {
    const SprFrame* frame = sprite.image.frame(frameNumber);
    if (frame == nullptr || frame->width <= 0 || frame->height <= 0) return;
    const GLuint texture = textureFor(sprite, frameNumber);
    const ImageQuad quad = imageQuad(frame->width, frame->height, placement);
    static constexpr float kTexX[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    // Upload puts the frame's top row first, at texture coordinate 0, so the bottom corners take 1
    // and the top corners 0.
    static constexpr float kTexY[4] = {1.0f, 1.0f, 0.0f, 0.0f};

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBegin(GL_QUADS);
    glColor4ub(placement.colour.red, placement.colour.green, placement.colour.blue, placement.colour.alpha);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(kTexX[i], kTexY[i]);
        glVertex3f(quad.x[i], quad.y[i], 0.0f);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    // The recorded name is usable only while its texture remains in the cache.
    if (recorded_ != nullptr) recorded_->push_back({texture, quad, placement.colour});
}

void SpriteRenderer::drawFrame(const ActSprite& sprite, float originX, float originY, int action,
                               int frame) {
    const ActAnimation& animation = sprite.animation;
    const int layers = animation.layerCount(action, frame);
    for (int i = 0; i < layers; ++i) {
        const ActLayerView layer = animation.layerAt(action, frame, i);
        // Type 1 numbers count from the end of the indexed images: with 10 of those, number 3
        // means frame 13. The 64-bit sum cannot overflow, and a number outside the frame list
        // skips just that layer.
        const int64_t number =
            static_cast<int64_t>(layer.spriteNumber) + (layer.spriteType == 1 ? sprite.image.indexedCount : 0);
        if (number < 0 || number >= sprite.image.frameCount()) continue;
        const SprFrame& image = sprite.image.frames[static_cast<size_t>(number)];

        ImagePlacement placement;
        placement.x = originX + static_cast<float>(layer.x);
        // Layer offsets grow downwards while world y grows upwards, hence the subtraction.
        placement.y = originY - static_cast<float>(layer.y);
        if (layer.hasSize) {
            // Positions were authored for a frame of the stored size.
            placement.x += static_cast<float>(static_cast<int64_t>(image.width) - layer.width);
            placement.y += static_cast<float>(static_cast<int64_t>(layer.height) - image.height);
        }
        placement.xScale = layer.xScale;
        placement.yScale = layer.yScale;
        placement.colour = {layer.red, layer.green, layer.blue, layer.alpha};
        placement.rotation = layer.rotation;
        placement.mirror = layer.mirror != 0;
        drawImage(sprite, static_cast<int>(number), placement);
    }
}

void SpriteRenderer::drawFrameAtAnchor(const ActSprite& sprite, float pointX, float pointY, int action,
                                       int frame) {
    const ActPoint anchor = sprite.animation.anchorOf(action, frame);
    // The signs cancel those in drawFrame: for anchor (3, -20) and point (0, 0) the origin is (-3,
    // -20), and a layer at (3, -20) lands exactly on the point.
    drawFrame(sprite, pointX - static_cast<float>(anchor.x), pointY + static_cast<float>(anchor.y), action,
              frame);
}

void SpriteRenderer::keepOnlySprites(const std::vector<uint64_t>& serials) {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (std::find(serials.begin(), serials.end(), it->first) != serials.end()) {
            ++it;
            continue;
        }
        for (unsigned name : it->second.names) {
            if (name == 0) continue;
            glDeleteTextures(1, &name);
        }
        // The sprite's bytes leave the total before the entry is erased, since the count is stored
        // in that entry.
        cachedBytes_ -= it->second.bytes;
        it = textures_.erase(it);
    }
}

// The upload counter is left alone, so frames drawn again afterwards are counted again.
void SpriteRenderer::releaseTextures() {
    for (auto& [serial, cached] : textures_) {
        for (unsigned name : cached.names) {
            if (name != 0) glDeleteTextures(1, &name);
        }
    }
    textures_.clear();
    cachedBytes_ = 0;
}

}  // namespace varnol
