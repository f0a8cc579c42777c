/*
 * Turns an animation back into file bytes and puts them in place of a file. serializeAct builds
 * the whole image in memory, with the sections and version conditions in the order decodeAct reads
 * them, so a change to the layout must be made on both sides. writeAct touches the file only once
 * that image is complete.
 */
#include "sprites/act_writer.h"

#include "common/bytes.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

void appendBytes(std::vector<uint8_t>& image, const void* bytes, size_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    image.insert(image.end(), from, from + count);
}

// Signed fields are cast to unsigned by the callers, which keeps their bits: -1 is written as four
// FF bytes.
void appendInt32(std::vector<uint8_t>& image, uint32_t value) {
    uint8_t field[4];
    writeLe32(field, value);
    appendBytes(image, field, sizeof field);
}

void appendFrame(std::vector<uint8_t>& image, uint16_t version, const ActFrame& frame) {
    appendBytes(image, frame.reserved.data(), frame.reserved.size());
    appendInt32(image, frame.layerCount);
    appendBytes(image, frame.layers.data(), frame.layers.size());
    if (version == kActVersion101) return;
    appendInt32(image, static_cast<uint32_t>(frame.eventIndex));
    if (version == kActVersion201) return;
    appendInt32(image, static_cast<uint32_t>(frame.anchorCount));
    // The same test as in decoding: any other count is written without a record after it.
    if (frame.anchorCount == 1) {
        appendInt32(image, static_cast<uint32_t>(frame.anchor.reserved));
        appendInt32(image, static_cast<uint32_t>(frame.anchor.x));
        appendInt32(image, static_cast<uint32_t>(frame.anchor.y));
        appendInt32(image, static_cast<uint32_t>(frame.anchor.attribute));
    }
}

}  // namespace

bool serializeAct(const ActAnimation& animation, std::vector<uint8_t>& image) {
    image.clear();
    const uint16_t version = animation.version();
    if (actLayerSize(version) == 0) return false;

    // The action count goes out as part of these bytes, not from actions.size(), so the two must
    // agree.
    appendBytes(image, animation.header.data(), animation.header.size());
    for (const ActAction& action : animation.actions) {
        appendInt32(image, static_cast<uint32_t>(action.frames.size()));
        for (const ActFrame& frame : action.frames) appendFrame(image, version, frame);
    }
    if (version != kActVersion101) {
        appendInt32(image, static_cast<uint32_t>(animation.storedEventCount));
        // Writes kActEventSize bytes, not event.size(), to leave out the NUL added in memory.
        for (const auto& event : animation.events) appendBytes(image, event.data(), kActEventSize);
    }
    if (version != kActVersion101 && version != kActVersion201) {
        for (uint32_t bits : animation.delayBits) appendInt32(image, bits);
    }
    return true;
}

bool writeAct(const ActAnimation& animation, const char* path, platform::FileLock* heldLock) {
    std::vector<uint8_t> image;
    if (path == nullptr || path[0] == '\0' || !serializeAct(animation, image)) return false;
    int error = 0;
    return platform::replaceFileAtomically(path, image.data(), image.size(), error, heldLock);
}

}  // namespace varnol
