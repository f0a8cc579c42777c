/*
 * Decodes an ACT image in one forward pass and then answers queries on the result. No section
 * stores an offset, so decodeInto must take the header, actions with their frames, events and
 * delays in exactly that order through one shared reader. The version in the header decides which
 * fields exist and how wide a layer record is. Layer records and delays are kept as raw bytes and
 * bits, and are interpreted only when layerAt or frameDelay is called. Queries with an index out
 * of range return a fallback value instead of failing.
 */
#include "sprites/act_animation.h"

#include <cfloat>
#include <cstring>

#include "common/buffer_size.h"
#include "common/bytes.h"

namespace varnol {

namespace {

constexpr uint16_t kActMagic = 0x4341;  // "AC"

// Walks the file image; every read first checks that the bytes are there.
struct ActReader {
    const uint8_t* bytes;
    size_t size;
    // Never passes size: each read checks first and then advances, so the subtraction in
    // remaining() cannot wrap.
    size_t position = 0;

    size_t remaining() const { return size - position; }

    // Compares with what is left rather than adding count to position, since that sum could
    // overflow for a huge count.
    bool has(size_t count) const { return count <= remaining(); }

    bool readInt32(int32_t& value) {
        if (!has(4)) return false;
        value = readLeInt32(bytes + position);
        position += 4;
        return true;
    }

    bool readUint32(uint32_t& value) {
        if (!has(4)) return false;
        value = readLe32(bytes + position);
        position += 4;
        return true;
    }

    bool copy(uint8_t* target, size_t count) {
        if (!has(count)) return false;
        // A frame without layers passes the data pointer of an empty vector, which may be null,
        // and memcpy does not allow null even for zero bytes.
        if (count > 0) std::memcpy(target, bytes + position, count);
        position += count;
        return true;
    }
};

bool hasEventIndex(uint16_t version) { return version != kActVersion101; }

bool hasAnchorCount(uint16_t version) {
    return version != kActVersion101 && version != kActVersion201;
}

// The fewest bytes one frame can take: reserved bytes, layer count, and the
// event index and anchor count when the version stores them.
size_t minimumFrameSize(uint16_t version) {
    // Gives 36 bytes for 0x101, 40 for 0x201 and 44 from 0x202 on. A frame without layers or
    // anchor takes exactly this much.
    size_t size = kActFrameReservedSize + 4;
    if (hasEventIndex(version)) size += 4;
    if (hasAnchorCount(version)) size += 4;
    return size;
}

// Reads the fields in file order. A failure can leave the frame half filled, which does no harm
// because decodeAct then discards the whole animation.
bool readFrame(ActReader& reader, uint16_t version, size_t layerSize, ActFrame& frame) {
    if (!reader.copy(frame.reserved.data(), frame.reserved.size())) return false;
    if (!reader.readUint32(frame.layerCount)) return false;
    // Divide rather than multiply so that a huge count cannot overflow.
    size_t layerBytes = 0;
    // With 100 bytes left and 32-byte records, at most 3 layers pass. The check comes before the
    // resize, so a false count cannot cause a large allocation.
    if (frame.layerCount > reader.remaining() / layerSize ||
        !bufferSize(frame.layerCount, layerSize, 0, layerBytes)) {
        return false;
    }
    frame.layers.resize(layerBytes);
    if (!reader.copy(frame.layers.data(), frame.layers.size())) return false;
    if (hasEventIndex(version) && !reader.readInt32(frame.eventIndex)) return false;
    if (hasAnchorCount(version)) {
        // A zero or negative count passes with no record read, and the number itself is kept as
        // stored.
        if (!reader.readInt32(frame.anchorCount)) return false;
        // One 16-byte record follows per anchor, but only a single anchor can
        // be kept and written back; more would be lost, so refuse the file.
        if (frame.anchorCount > 1) return false;
        if (frame.anchorCount == 1) {
            ActAnchor& anchor = frame.anchor;
            if (!reader.readInt32(anchor.reserved) || !reader.readInt32(anchor.x) ||
                !reader.readInt32(anchor.y) || !reader.readInt32(anchor.attribute)) {
                return false;
            }
        }
    }
    return true;
}

bool decodeInto(ActReader& reader, ActAnimation& out) {
    if (!reader.copy(out.header.data(), out.header.size())) return false;
    if (readLe16(out.header.data()) != kActMagic) return false;
    // version() and actionCount() read from out.header, so the header has to be copied before
    // either is called.
    const uint16_t version = out.version();
    const size_t layerSize = actLayerSize(version);
    if (layerSize == 0) return false;

    const int actionTotal = out.actionCount();
    // Every action takes at least the 4 bytes of its frame count, so the bytes left limit how many
    // actions can be real.
    if (static_cast<size_t>(actionTotal) > reader.remaining() / 4) return false;
    out.actions.resize(actionTotal);
    for (ActAction& action : out.actions) {
        uint32_t frameTotal = 0;
        if (!reader.readUint32(frameTotal)) return false;
        size_t frames = 0;
        // Bounds the allocation by the smallest possible frame: with 440 bytes left in a 0x205
        // file, 10 frames pass and 11 are refused.
        if (frameTotal > reader.remaining() / minimumFrameSize(version) ||
            !itemCount(frameTotal, sizeof(ActFrame), 0, frames)) {
            return false;
        }
        action.frames.resize(frames);
        for (ActFrame& frame : action.frames) {
            if (!readFrame(reader, version, layerSize, frame)) return false;
        }
    }

    if (version >= 0x200) {
        // A negative count skips the records below, and the delays then follow directly after this
        // field.
        if (!reader.readInt32(out.storedEventCount)) return false;
        if (out.storedEventCount > 0) {
            size_t count = 0;
            if (!itemCount(static_cast<uint32_t>(out.storedEventCount), kActEventSize, 0, count) ||
                count > reader.remaining() / kActEventSize) {
                return false;
            }
            out.events.resize(count);
            for (auto& event : out.events) {
                // Only 40 of the 41 bytes are filled. The last one keeps the zero that resize gave
                // it and ends the name.
                uint8_t* target = reinterpret_cast<uint8_t*>(event.data());
                if (!reader.copy(target, kActEventSize)) return false;
            }
        }
    }

    // Filled for every version, so that frameDelay finds an element for each action even where the
    // file has no delays.
    out.delayBits.assign(actionTotal, 0);
    if (version >= kActVersion202) {
        for (uint32_t& bits : out.delayBits) {
            if (!reader.readUint32(bits)) return false;
        }
    }
    return true;  // bytes after the delays are ignored
}

}  // namespace

// The 16 bytes hold position, sprite number and mirror flag. The 32-byte form adds colour, one
// scale, rotation and sprite type, 0x204 adds a second scale, and 0x205 adds width and height.
// layerAt relies on these same offsets.
size_t actLayerSize(uint16_t version) {
    switch (version) {
        case kActVersion101: return 16;
        case kActVersion201:
        case kActVersion202:
        case kActVersion203: return 32;
        case kActVersion204: return 36;
        case kActVersion205: return 44;
        default: return 0;
    }
}

// Clears out before decoding, so nothing from an earlier file survives, and again on failure, so
// that no partly read actions remain.
bool decodeAct(const uint8_t* bytes, size_t size, ActAnimation& out) {
    out = ActAnimation{};
    if (bytes == nullptr) return false;
    ActReader reader{bytes, size};
    if (decodeInto(reader, out)) return true;
    out = ActAnimation{};
    return false;
}

uint16_t ActAnimation::version() const { return readLe16(header.data() + 2); }

int ActAnimation::actionCount() const { return readLe16(header.data() + 4); }

int ActAnimation::frameCount(int action) const {
    if (action < 0 || static_cast<size_t>(action) >= actions.size()) return 0;
    return static_cast<int>(actions[action].frames.size());
}

namespace {

const ActFrame* frameAt(const ActAnimation& animation, int action, int frame) {
    // frameCount gives 0 for an action out of range, so this one test covers both indices.
    if (frame < 0 || frame >= animation.frameCount(action)) return nullptr;
    return &animation.actions[action].frames[frame];
}

}  // namespace

ActPoint ActAnimation::anchorOf(int action, int frame) const {
    const ActFrame* found = frameAt(*this, action, frame);
    if (found == nullptr) return {};
    return {found->anchor.x, found->anchor.y};
}

int32_t ActAnimation::eventIndexOf(int action, int frame) const {
    const ActFrame* found = frameAt(*this, action, frame);
    // -1 means there is no such frame; a frame of a version without event indices gives 0 instead.
    return found == nullptr ? -1 : found->eventIndex;
}

int ActAnimation::eventCount() const { return static_cast<int>(events.size()); }

const char* ActAnimation::eventName(int i) const {
    if (i < 0 || i >= eventCount()) return nullptr;
    // The extra byte after each record keeps a name of all 40 characters
    // terminated.
    return events[i].data();
}

float ActAnimation::frameDelay(int action) const {
    if (action < 0 || action >= actionCount() ||
        static_cast<size_t>(action) >= delayBits.size()) {
        return FLT_MAX;
    }
    const uint16_t v = version();
    if (v < kActVersion202) return kActDefaultFrameDelayMs;
    float stored;
    std::memcpy(&stored, &delayBits[action], sizeof stored);
    // Version 0x205 counts in units of 25 ms, the others in units of 100 ms: 150 ms is stored as
    // 6.0 in 0x205 and as 1.5 in 0x203.
    return stored * (v == kActVersion205 ? 25.0f : 100.0f);
}

int ActAnimation::layerCount(int action, int frame) const {
    const ActFrame* found = frameAt(*this, action, frame);
    return found == nullptr ? 0 : static_cast<int>(found->layerCount);
}

ActLayerView ActAnimation::layerAt(int action, int frame, int layer) const {
    ActLayerView view;
    const ActFrame* found = frameAt(*this, action, frame);
    const uint16_t v = version();
    const size_t size = actLayerSize(v);
    if (found == nullptr || size == 0 || layer < 0 ||
        static_cast<uint32_t>(layer) >= found->layerCount) {
        return view;
    }
    // Stays inside the vector because decoding sized it as layerCount times this record size. Code
    // that changes one must change the other.
    const uint8_t* record = found->layers.data() + static_cast<size_t>(layer) * size;
    view.x = readLeInt32(record);
    view.y = readLeInt32(record + 4);
    view.spriteNumber = readLeInt32(record + 8);
    view.mirror = readLeInt32(record + 12);
    // A 0x101 record ends here; reading on would take bytes from the next layer. The remaining
    // fields keep their defaults.
    if (v == kActVersion101) return view;

    view.red = record[16];
    view.green = record[17];
    view.blue = record[18];
    view.alpha = record[19];
    view.xScale = readLeFloat(record + 20);
    // Up to 0x203 one scale serves both axes. From 0x204 the y scale sits at offset 24 and moves
    // rotation and sprite type 4 bytes further on.
    if (v <= kActVersion203) {
        view.yScale = view.xScale;
        view.rotation = readLeInt32(record + 24);
        view.spriteType = readLeInt32(record + 28);
        return view;
    }
    view.yScale = readLeFloat(record + 24);
    view.rotation = readLeInt32(record + 28);
    view.spriteType = readLeInt32(record + 32);
    if (v == kActVersion205) {
        view.hasSize = true;
        view.width = readLeInt32(record + 36);
        view.height = readLeInt32(record + 40);
    }
    return view;
}

}  // namespace varnol
