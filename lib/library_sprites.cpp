// SPR and ACT decoding into plain records, and the ACT rewrites.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/include/varnol.h"
#include "lib/library_handles.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/update_claim.h"
#include "quillet/act_tuning.h"
#include "sprites/act_writer.h"

namespace varnol {

namespace {

// The tests run left to right, so frameCount is asked only about an action that exists. Callers
// rely on this before they pass the pair on to the animation.
bool validFrame(const varnol_animation* animation, int action, int frame) {
    return animation != nullptr && action >= 0 && action < animation->animation.actionCount() && frame >= 0 &&
           frame < animation->animation.frameCount(action);
}

// The rewrite quillet makes, from the lock to the replaced file, with
// quillet's words for what goes wrong.
varnol_status rewriteAct(const char* path, const TuneOptions& options, const varnol_callbacks* callbacks) {
    LibraryReporter messages(callbacks);
    const std::string name = path;
    // Declared outside the switch because the claim has to last from before the read until the
    // write is done; otherwise another program could update the file in between and its change
    // would be lost.
    platform::FileLock lock;
    int lockError = 0;
    switch (platform::claimForUpdate(name, lock, lockError)) {
    case platform::ClaimResult::claimed:
    // Going on without a claim is fine here, since the read below fails for a missing file and
    // gives the not-found status.
    case platform::ClaimResult::missing: break;  // reported as a file that cannot be read
    case platform::ClaimResult::busy:
        messages.message(name + " is busy: another program is updating it. Nothing is changed.");
        return VARNOL_ERROR_BUSY;
    case platform::ClaimResult::refused:
        messages.message("can not open " + name + " for update: " + std::strerror(lockError) +
                         ". Nothing is changed.");
        return VARNOL_ERROR_IO;
    }
    std::string image;
    if (!platform::readWholeFile(name, image)) {
        messages.message(name + " can not read.");
        return VARNOL_ERROR_NOT_FOUND;
    }
    ActAnimation animation;
    if (!decodeAct(reinterpret_cast<const uint8_t*>(image.data()), image.size(), animation)) {
        messages.message(name + " is not an ACT file that can be rewritten.");
        messages.message("File is not changed.");
        return VARNOL_ERROR_NOT_DECODED;
    }
    // Magnifying can fail, so it is finished for the whole animation before any byte is written.
    if (options.mode == kTuneModeMagnify && !applyMagnification(animation, options)) {
        messages.message("Positions multiplied by x or y multiplier exceed 32 bits.");
        messages.message("File is not changed.");
        return VARNOL_ERROR_REFUSED;
    }
    if (options.mode == kTuneModeColour) applyColour(animation, options);
    // The lock goes along because the file being replaced is the one claimed above.
    if (!writeAct(animation, path, &lock)) {
        messages.message(name + " can not write.");
        messages.message("File is not changed.");
        return VARNOL_ERROR_IO;
    }
    return VARNOL_OK;
}

// Above 255 a colour value is lowered to 255, with quillet's words.
int32_t colourByte(LibraryReporter& messages, int value, char letter) {
    if (value <= 255) return value;
    messages.message(std::string(1, letter) + " value is over 255.");
    messages.message("Reset " + std::string(1, letter) + " value is 255.");
    return 255;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

extern "C" {

// The output pointer is null on every failure and is set only when decoding and the palette copy
// are done. The caller then owns the sprite and ends it with varnol_sprite_free.
varnol_status varnol_sprite_decode(const void* bytes, size_t size, varnol_sprite** sprite) {
    if (sprite == nullptr) return VARNOL_ERROR_ARGUMENT;
    *sprite = nullptr;
    if (bytes == nullptr && size != 0) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        auto decoded = std::make_unique<varnol_sprite>();
        if (!decodeSpr(static_cast<const uint8_t*>(bytes), size, decoded->image)) return VARNOL_ERROR_NOT_DECODED;
        // Each palette word is split lowest byte first, which gives the same byte order on every
        // processor. Word 2 with the value 0x04030201 fills bytes 8 to 11 with 1, 2, 3, 4.
        for (size_t i = 0; i < decoded->image.palette.size(); ++i) {
            const uint32_t word = decoded->image.palette[i];
            for (size_t b = 0; b < 4; ++b) decoded->palette[i * 4 + b] = static_cast<unsigned char>(word >> (8 * b));
        }
        *sprite = decoded.release();
        return VARNOL_OK;
    });
}

void varnol_sprite_free(varnol_sprite* sprite) { delete sprite; }

int varnol_sprite_frame_count(const varnol_sprite* sprite) {
    return sprite == nullptr ? 0 : sprite->image.frameCount();
}

int varnol_sprite_indexed_count(const varnol_sprite* sprite) {
    return sprite == nullptr ? 0 : sprite->image.indexedCount;
}

// The number is checked by the image, which gives null for a frame it doesn't have.
varnol_status varnol_sprite_frame(const varnol_sprite* sprite, int number, varnol_frame* frame) {
    if (sprite == nullptr || frame == nullptr) return VARNOL_ERROR_ARGUMENT;
    const SprFrame* found = sprite->image.frame(number);
    if (found == nullptr) return VARNOL_ERROR_ARGUMENT;
    frame->width = found->width;
    frame->height = found->height;
    // Points at the pixels inside the sprite without copying them, so it must not be used after
    // varnol_sprite_free.
    frame->rgba = found->pixels.data();
    return VARNOL_OK;
}

// Returns the byte copy made while decoding. It belongs to the sprite and lasts as long as it
// does.
const unsigned char* varnol_sprite_palette(const varnol_sprite* sprite) {
    return sprite == nullptr ? nullptr : sprite->palette;
}

// Follows the same ownership rule as varnol_sprite_decode: null on failure, otherwise the caller's
// to free with varnol_animation_free.
varnol_status varnol_animation_decode(const void* bytes, size_t size, varnol_animation** animation) {
    if (animation == nullptr) return VARNOL_ERROR_ARGUMENT;
    *animation = nullptr;
    if (bytes == nullptr && size != 0) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        auto decoded = std::make_unique<varnol_animation>();
        if (!decodeAct(static_cast<const uint8_t*>(bytes), size, decoded->animation)) {
            return VARNOL_ERROR_NOT_DECODED;
        }
        *animation = decoded.release();
        return VARNOL_OK;
    });
}

void varnol_animation_free(varnol_animation* animation) { delete animation; }

unsigned int varnol_animation_version(const varnol_animation* animation) {
    return animation == nullptr ? 0 : animation->animation.version();
}

int varnol_animation_action_count(const varnol_animation* animation) {
    return animation == nullptr ? 0 : animation->animation.actionCount();
}

// Gives -1 for an action that doesn't exist, so that an action with 0 frames can be told apart
// from it.
int varnol_animation_frame_count(const varnol_animation* animation, int action) {
    if (animation == nullptr || action < 0 || action >= animation->animation.actionCount()) return -1;
    return animation->animation.frameCount(action);
}

// As with the frame count, -1 means there is no such frame and 0 a frame without layers.
int varnol_animation_layer_count(const varnol_animation* animation, int action, int frame) {
    if (!validFrame(animation, action, frame)) return -1;
    return animation->animation.layerCount(action, frame);
}

varnol_status varnol_animation_layer(const varnol_animation* animation, int action, int frame, int layer,
                                     varnol_layer* out) {
    if (out == nullptr || !validFrame(animation, action, frame)) return VARNOL_ERROR_ARGUMENT;
    // Has to come after validFrame, because layerCount is asked about this action and frame. With
    // 3 layers, 0 to 2 are accepted.
    if (layer < 0 || layer >= animation->animation.layerCount(action, frame)) return VARNOL_ERROR_ARGUMENT;
    // The fields are copied one by one into the caller's record, so numbers stay usable after the
    // animation is freed. Nothing is written to the record when an argument is refused.
    const ActLayerView view = animation->animation.layerAt(action, frame, layer);
    out->x = view.x;
    out->y = view.y;
    out->sprite_number = view.spriteNumber;
    out->mirror = view.mirror;
    out->red = view.red;
    out->green = view.green;
    out->blue = view.blue;
    out->alpha = view.alpha;
    out->x_scale = view.xScale;
    out->y_scale = view.yScale;
    out->rotation = view.rotation;
    out->sprite_type = view.spriteType;
    out->has_size = view.hasSize ? 1 : 0;
    out->width = view.width;
    out->height = view.height;
    return VARNOL_OK;
}

// The delay belongs to the action, not to a single frame. A null animation or an unknown action
// gives 0, which a caller should rule out before using it as a waiting time.
float varnol_animation_frame_delay(const varnol_animation* animation, int action) {
    if (animation == nullptr || action < 0 || action >= animation->animation.actionCount()) return 0.0f;
    return animation->animation.frameDelay(action);
}

// Both outputs are written together or not at all.
varnol_status varnol_animation_anchor(const varnol_animation* animation, int action, int frame, int* x, int* y) {
    if (x == nullptr || y == nullptr || !validFrame(animation, action, frame)) return VARNOL_ERROR_ARGUMENT;
    const ActPoint anchor = animation->animation.anchorOf(action, frame);
    *x = anchor.x;
    *y = anchor.y;
    return VARNOL_OK;
}

// Here -1 is returned for a frame that doesn't exist, so the result must be checked before it is
// passed to varnol_animation_event_name.
int varnol_animation_event_index(const varnol_animation* animation, int action, int frame) {
    if (!validFrame(animation, action, frame)) return -1;
    return animation->animation.eventIndexOf(action, frame);
}

int varnol_animation_event_count(const varnol_animation* animation) {
    return animation == nullptr ? 0 : animation->animation.eventCount();
}

const char* varnol_animation_event_name(const varnol_animation* animation, int index) {
    return animation == nullptr ? nullptr : animation->animation.eventName(index);
}

varnol_status varnol_act_scale(const char* path, float x, float y, const varnol_callbacks* callbacks) {
    if (path == nullptr) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        // A zero multiplier would put every position on one line and couldn't be undone by another
        // scaling, so it is refused before the file is claimed or read.
        if (x == 0.0f || y == 0.0f) {
            // This reporter serves the one message only; rewriteAct makes its own from the same
            // callbacks.
            LibraryReporter messages(callbacks);
            messages.message("x or y multiplier is ZERO.");
            return VARNOL_ERROR_ARGUMENT;
        }
        TuneOptions options;
        options.mode = kTuneModeMagnify;
        options.xMultiplier = x;
        options.yMultiplier = y;
        return rewriteAct(path, options, callbacks);
    });
}

// The colours come in the order alpha, blue, green, red, all as int, so swapped arguments would
// compile without a word.
varnol_status varnol_act_colour(const char* path, int alpha, int blue, int green, int red,
                                const varnol_callbacks* callbacks) {
    if (path == nullptr) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        LibraryReporter messages(callbacks);
        TuneOptions options;
        options.mode = kTuneModeColour;
        // A value that is too large doesn't stop the call: alpha 300 is reported, lowered to 255
        // and the rewrite goes on. These messages reach the caller before any from rewriteAct.
        options.alpha = colourByte(messages, alpha, 'A');
        options.blue = colourByte(messages, blue, 'B');
        options.green = colourByte(messages, green, 'G');
        options.red = colourByte(messages, red, 'R');
        return rewriteAct(path, options, callbacks);
    });
}

}  // extern "C"
