// Builds ACT file images for the tests from a small description, so that
// every fixture is made here and its expected bytes are known.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace varnol {

// Appends values in little-endian order whatever the host's byte order. The wider writers are
// built on u8, so u16(0x204) gives 04 02, and returning *this lets fields be chained in file
// order.
struct ByteBuilder {
    std::vector<uint8_t> bytes;

    ByteBuilder& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    ByteBuilder& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    ByteBuilder& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ByteBuilder& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    // Copies the bits instead of converting the value, so 1.0f becomes 0x3F800000 and is stored as
    // 00 00 80 3F.
    ByteBuilder& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    ByteBuilder& fill(size_t count, uint8_t v) {
        bytes.insert(bytes.end(), count, v);
        return *this;
    }
    ByteBuilder& append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

struct FixtureLayer {
    int32_t x = 0;
    int32_t y = 0;
    int32_t sprite = 0;
    int32_t mirror = 0;
    std::array<uint8_t, 4> colour{255, 255, 255, 255};  // red, green, blue, alpha
    float xScale = 1.0f;  // the one scale before 0x204
    float yScale = 1.0f;
    int32_t rotation = 0;
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct FixtureFrame {
    std::vector<FixtureLayer> layers;
    int32_t eventIndex = -1;
    // Written as it stands from 0x202 on, but the anchor itself follows only when this is exactly
    // 1. Other values produce a count with no record behind it.
    int32_t anchorCount = 0;
    std::array<int32_t, 4> anchor{0, 0, 0, 0};  // reserved, x, y, attribute
};

struct FixtureAction {
    std::vector<FixtureFrame> frames;
    // In the file's own unit, which depends on the version, not in milliseconds. Versions before
    // 0x202 do not store it.
    float delay = 4.0f;
};

struct FixtureAct {
    uint16_t version = 0x204;
    std::vector<FixtureAction> actions;
    std::vector<std::string> events;
    // Changes the count alone: the names in events are still written, so a test that wants none
    // must clear the list too.
    std::optional<int32_t> eventCount;  // written instead of events.size()
};

// Writes 16 bytes for 0x101, 32 up to 0x203, 36 for 0x204 and 44 for 0x205. Fields the version
// lacks are dropped silently, so one description serves all versions.
inline void appendLayer(ByteBuilder& b, uint16_t version, const FixtureLayer& l) {
    b.i32(l.x).i32(l.y).i32(l.sprite).i32(l.mirror);
    if (version == 0x101) return;
    for (uint8_t c : l.colour) b.u8(c);
    b.f32(l.xScale);
    if (version >= 0x204) b.f32(l.yScale);
    b.i32(l.rotation).i32(l.type);
    if (version == 0x205) b.i32(l.width).i32(l.height);
}

// Reserved bytes get recognisable, non-zero values so that a round trip
// shows they were kept.
inline std::vector<uint8_t> buildAct(const FixtureAct& act) {
    ByteBuilder b;
    // With the ten bytes of the next line this makes the 16-byte header that offsets in the tests
    // count from.
    b.u8('A').u8('C').u16(act.version).u16(static_cast<uint16_t>(act.actions.size()));
    for (int i = 0; i < 10; ++i) b.u8(static_cast<uint8_t>(0xA0 + i));
    int frameNumber = 0;
    for (const FixtureAction& action : act.actions) {
        b.u32(static_cast<uint32_t>(action.frames.size()));
        for (const FixtureFrame& frame : action.frames) {
            // frameNumber runs on across actions, so the first frame holds 1 to 32 and the second
            // 33 to 64. The values are cut to 8 bits, so the ninth frame repeats the first.
            for (int i = 0; i < 32; ++i) b.u8(static_cast<uint8_t>(frameNumber * 32 + i + 1));
            ++frameNumber;
            b.u32(static_cast<uint32_t>(frame.layers.size()));
            for (const FixtureLayer& layer : frame.layers) appendLayer(b, act.version, layer);
            // A 0x101 frame ends with its layers, and a 0x201 frame with the event index, so each
            // goes straight on to the next frame.
            if (act.version == 0x101) continue;
            b.i32(frame.eventIndex);
            if (act.version == 0x201) continue;
            b.i32(frame.anchorCount);
            if (frame.anchorCount == 1) {
                for (int32_t v : frame.anchor) b.i32(v);
            }
        }
    }
    if (act.version >= 0x200) {
        b.i32(act.eventCount.value_or(static_cast<int32_t>(act.events.size())));
        for (const std::string& name : act.events) {
            // Starts as 40 zero bytes, so a shorter name is padded and terminated: "attack.wav" is
            // followed by 30 zeros. A name of 40 characters or more is cut to 40 and has no
            // terminator.
            std::array<uint8_t, 40> record{};
            std::memcpy(record.data(), name.data(), name.size() < 40 ? name.size() : 40);
            b.bytes.insert(b.bytes.end(), record.begin(), record.end());
        }
    }
    if (act.version >= 0x202) {
        for (const FixtureAction& action : act.actions) b.f32(action.delay);
    }
    return b.bytes;
}

// A small animation that uses every part of the layout of its version: two
// actions, layers with distinct fields, an anchor, an event.
inline FixtureAct sampleAct(uint16_t version) {
    FixtureAct act;
    act.version = version;
    FixtureLayer first;
    first.x = 10;
    first.y = -3;
    first.sprite = 2;
    first.mirror = 1;
    first.colour = {0x11, 0x22, 0x33, 0x44};
    first.xScale = 2.0f;
    // Differs from xScale so that a test can tell a version that stores both scales from one that
    // applies a single scale to both axes.
    first.yScale = 0.5f;
    first.rotation = 90;
    first.type = 1;
    first.width = 30;
    first.height = 40;
    FixtureLayer second;
    second.x = -7;
    second.y = 5;
    second.sprite = -1;
    second.xScale = 1.5f;
    second.yScale = 3.0f;

    FixtureFrame anchored;
    anchored.layers = {first, second};
    anchored.eventIndex = 0;
    anchored.anchorCount = 1;
    anchored.anchor = {9, 12, -34, 77};
    FixtureFrame plain;
    plain.layers = {second};
    plain.eventIndex = -1;
    FixtureFrame empty;

    act.actions.push_back({{anchored, plain}, 4.0f});
    act.actions.push_back({{empty}, 1.5f});
    act.events = {"attack.wav"};
    return act;
}

}  // namespace varnol
