// Decoded ACT animation files: actions, each a list of frames, each frame a
// stack of sprite layers with an optional sound event and an optional anchor.
// Shared by the character viewer (which draws from it) and quillet (which
// changes the layer records and writes the file back byte for byte).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnol {

// Versions that store a layer record size and can therefore be read.
constexpr uint16_t kActVersion101 = 0x101;
constexpr uint16_t kActVersion201 = 0x201;
constexpr uint16_t kActVersion202 = 0x202;
constexpr uint16_t kActVersion203 = 0x203;
constexpr uint16_t kActVersion204 = 0x204;
constexpr uint16_t kActVersion205 = 0x205;

constexpr size_t kActHeaderSize = 16;
constexpr size_t kActFrameReservedSize = 32;
constexpr size_t kActAnchorSize = 16;
constexpr size_t kActEventSize = 40;

// Milliseconds per frame for files older than 0x202, which store no delays.
// 100 ms is what a stored delay of 1.0 gives in those versions (and 4.0 in
// 0x205), a usual pace for the game's walking animations.
constexpr float kActDefaultFrameDelayMs = 100.0f;

// Size of one layer record in a file of this version; 0 for versions whose
// layers cannot be read (0x200 and every version not listed above).
size_t actLayerSize(uint16_t version);

struct ActAnchor {
    int32_t reserved = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t attribute = 0;
};

struct ActFrame {
    std::array<uint8_t, kActFrameReservedSize> reserved{};
    uint32_t layerCount = 0;
    // The layer records exactly as stored, layerCount x actLayerSize(version).
    std::vector<uint8_t> layers;
    // Version 0x101 stores no event index; such frames get 0.
    int32_t eventIndex = 0;
    // As stored; 0 for versions 0x101 and 0x201, which do not store it.
    int32_t anchorCount = 0;
    // Read only when anchorCount is exactly 1; otherwise all zero.
    ActAnchor anchor;
};

struct ActAction {
    std::vector<ActFrame> frames;
};

// One layer with its fields decoded for the file's version. Fields that the
// version does not store hold what such layers mean: opaque white, scale 1,
// no rotation, sprite type 0, and no authored size (hasSize false).
struct ActLayerView {
    int32_t x = 0;
    int32_t y = 0;
    int32_t spriteNumber = -1;
    int32_t mirror = 0;
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    uint8_t alpha = 255;
    float xScale = 1.0f;
    float yScale = 1.0f;
    int32_t rotation = 0;
    int32_t spriteType = 0;
    bool hasSize = false;  // version 0x205 only
    int32_t width = 0;
    int32_t height = 0;
};

struct ActPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct ActAnimation {
    // The 16 header bytes as read: magic, version, action count, reserved.
    std::array<uint8_t, kActHeaderSize> header{};
    std::vector<ActAction> actions;
    // As read, a negative count included (it means no events). Version
    // 0x101 stores none and keeps 0.
    int32_t storedEventCount = 0;
    // The 40 bytes of each record, plus one NUL that is not part of the file.
    std::vector<std::array<char, kActEventSize + 1>> events;
    // One delay per action, as the raw bits of the stored float32 so that a
    // rewrite gives back the very same bytes. All zero before version 0x202.
    std::vector<uint32_t> delayBits;

    uint16_t version() const;
    int actionCount() const;
    int frameCount(int action) const;
    ActPoint anchorOf(int action, int frame) const;
    int32_t eventIndexOf(int action, int frame) const;
    // Number of events (0 when the stored count is negative).
    int eventCount() const;
    // Name of event i, or nullptr when i is outside 0 to eventCount() - 1.
    // The pointer stays valid as long as the animation is unchanged.
    const char* eventName(int i) const;
    // Milliseconds one frame of the action stays on screen.
    float frameDelay(int action) const;
    // Layers of one frame, decoded by version.
    int layerCount(int action, int frame) const;
    ActLayerView layerAt(int action, int frame, int layer) const;
};

// Decodes a complete ACT file image into `out`, replacing what it held.
// Returns false, and leaves `out` empty (no actions), when the magic is wrong,
// the version has no known layer size, the file ends before the layout does,
// or a frame claims two or more anchors. Never reads outside the image.
bool decodeAct(const uint8_t* bytes, size_t size, ActAnimation& out);

}  // namespace varnol
