/*
 * Encodes canvases, action descriptions and tone parameters as the bytes of SPR, ACT and WAV
 * files, returned in memory. Each encoder appends its fields in file order to a Writer of its own
 * and never goes back to patch one, so a count or size has to be known before the data it
 * describes. The encoders share no state and can be called in any order.
 */
#include "tools/sample_art/sprite_files.h"

#include <cmath>
#include <cstring>

#include "common/bytes.h"

namespace varnol::sample_art {

namespace {

struct Writer {
    std::vector<uint8_t> bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        uint8_t b[2];
        writeLe16(b, v);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4];
        writeLe32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) {
        uint8_t b[4];
        writeLeFloat(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void text(const char* s) { bytes.insert(bytes.end(), s, s + std::strlen(s)); }
};

// Transparent pixels as a zero byte and a run length; runs go on across rows.
std::vector<uint8_t> runLengthCode(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pixels.size();) {
        if (pixels[i] != 0) {
            out.push_back(pixels[i++]);
            continue;
        }
        size_t run = 0;
        // The length must fit in one byte, so a longer run becomes several pairs: 300 clear pixels
        // give 0, 255, 0, 45.
        while (i < pixels.size() && pixels[i] == 0 && run < 255) {
            ++run;
            ++i;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(run));
    }
    return out;
}

}  // namespace

std::vector<uint8_t> encodeSpr(const std::vector<IndexedCanvas>& indexed, const std::vector<RgbaCanvas>& rgba,
                               const Palette& palette) {
    Writer w;
    w.text("SP");
    w.u16(0x201);
    w.u16(static_cast<uint16_t>(indexed.size()));
    w.u16(static_cast<uint16_t>(rgba.size()));
    for (const IndexedCanvas& frame : indexed) {
        // Coded first because the byte count goes before the data. The count is a 16-bit field, so
        // a frame must code to at most 65535 bytes; a lone clear pixel takes two bytes, so coding
        // can enlarge a frame.
        const std::vector<uint8_t> coded = runLengthCode(frame.pixels());
        w.u16(static_cast<uint16_t>(frame.width()));
        w.u16(static_cast<uint16_t>(frame.height()));
        w.u16(static_cast<uint16_t>(coded.size()));
        w.bytes.insert(w.bytes.end(), coded.begin(), coded.end());
    }
    for (const RgbaCanvas& frame : rgba) {
        w.u16(static_cast<uint16_t>(frame.width()));
        w.u16(static_cast<uint16_t>(frame.height()));
        // Bottom row first, each pixel alpha, blue, green, red.
        for (int y = frame.height() - 1; y >= 0; --y) {
            for (int x = 0; x < frame.width(); ++x) {
                const Rgba p = frame.at(x, y);
                w.u8(p.alpha);
                w.u8(p.blue);
                w.u8(p.green);
                w.u8(p.red);
            }
        }
    }
    for (const Rgb& entry : palette) {
        w.u8(entry.red);
        w.u8(entry.green);
        w.u8(entry.blue);
        w.u8(0);
    }
    return w.bytes;
}

std::vector<uint8_t> encodeAct(const ActSpec& act) {
    Writer w;
    w.text("AC");
    w.u16(act.version);
    w.u16(static_cast<uint16_t>(act.actions.size()));
    // Filler that brings the header to 16 bytes.
    for (int i = 0; i < 10; ++i) w.u8(0);
    for (const ActActionSpec& action : act.actions) {
        w.u32(static_cast<uint32_t>(action.frames.size()));
        for (const ActFrameSpec& frame : action.frames) {
            for (int i = 0; i < 32; ++i) w.u8(0);
            w.u32(static_cast<uint32_t>(frame.layers.size()));
            for (const ActLayerSpec& layer : frame.layers) {
                w.i32(layer.x);
                w.i32(layer.y);
                w.i32(layer.sprite);
                w.i32(layer.mirror ? 1 : 0);
                w.u8(layer.colour.red);
                w.u8(layer.colour.green);
                w.u8(layer.colour.blue);
                w.u8(layer.colour.alpha);
                w.f32(layer.xScale);
                if (act.version >= 0x204) w.f32(layer.yScale);
                w.i32(layer.rotation);
                w.i32(layer.rgbaFrame ? 1 : 0);
                // With these two fields a layer takes 44 bytes, against 36 in 0x204 and 32 in
                // 0x203.
                if (act.version == 0x205) {
                    w.i32(layer.width);
                    w.i32(layer.height);
                }
            }
            w.i32(frame.event);
            w.i32(frame.hasAnchor ? 1 : 0);
            if (frame.hasAnchor) {
                w.i32(0);
                w.i32(frame.anchorX);
                w.i32(frame.anchorY);
                w.i32(0);
            }
        }
    }
    w.i32(static_cast<int32_t>(act.events.size()));
    for (const std::string& name : act.events) {
        char record[40] = {};
        // At most 39 bytes are taken, so the zeroed record keeps at least one closing zero; a
        // 45-byte name loses its last six.
        std::memcpy(record, name.data(), name.size() < 39 ? name.size() : 39);
        w.bytes.insert(w.bytes.end(), record, record + 40);
    }
    // The delays follow all frames and events, one per action in the same order, hence the second
    // pass.
    for (const ActActionSpec& action : act.actions) w.f32(action.delay);
    return w.bytes;
}

std::vector<uint8_t> encodeTone(int sampleRate, double seconds, double fromHz, double toHz, double volume) {
    const uint32_t samples = static_cast<uint32_t>(sampleRate * seconds);
    Writer w;
    w.text("RIFF");
    // Counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data heading, then
    // two per sample. Half a second at 22050 Hz is 11025 samples, so 22086.
    w.u32(36 + samples * 2);
    w.text("WAVEfmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(1);  // mono
    w.u32(static_cast<uint32_t>(sampleRate));
    w.u32(static_cast<uint32_t>(sampleRate) * 2);
    w.u16(2);
    w.u16(16);
    w.text("data");
    w.u32(samples * 2);
    double phase = 0.0;
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / samples;
        const double frequency = fromHz + (toHz - fromHz) * t;
        // Summed step by step because the frequency changes: the sine of current frequency times
        // elapsed time would glide past toHz.
        phase += 2.0 * 3.14159265358979 * frequency / sampleRate;
        // Rises from 0 to 1 over the first 5 ms, so the tone does not start with a click.
        const double attack = std::fmin(1.0, static_cast<double>(i) / (sampleRate * 0.005));
        const double envelope = attack * std::exp(-4.0 * t);
        const double value = std::sin(phase) * envelope * volume * 32767.0;
        // A volume of at most 1 keeps the value within 16 bits, since neither sine nor envelope
        // exceeds 1.
        w.u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))));
    }
    return w.bytes;
}

}  // namespace varnol::sample_art
