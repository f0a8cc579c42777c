// WAV files of known samples, and reading back what SDL's disk audio driver
// recorded.
#pragma once

#include <chrono>
#include <thread>

#include "archive/archive_fixture.h"
#include "media/sound.h"

namespace varnol {

constexpr int kRate = 22050;

// A mono, 16-bit WAV file of a square wave between +level and -level.
inline Bytes squareWave(int16_t level, double seconds) {
    const uint32_t samples = static_cast<uint32_t>(kRate * seconds);
    Bytes wav = bytesOf("RIFF");
    putLe32(wav, 36 + samples * 2);
    for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
    putLe32(wav, 16);
    putLe16(wav, 1);  // PCM
    putLe16(wav, 1);  // mono
    putLe32(wav, kRate);
    putLe32(wav, kRate * 2);
    putLe16(wav, 2);
    putLe16(wav, 16);
    for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
    putLe32(wav, samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        const int16_t value = (i / 25) % 2 == 0 ? level : static_cast<int16_t>(-level);
        putLe16(wav, static_cast<uint16_t>(value));
    }
    return wav;
}

// Samples of the recording whose value is +level or -level.
inline size_t samplesAt(const Bytes& recording, int16_t level) {
    size_t found = 0;
    for (size_t i = 0; i + 1 < recording.size(); i += 2) {
        const int16_t value = static_cast<int16_t>(recording[i] | (recording[i + 1] << 8));
        if (value == level || value == -level) ++found;
    }
    return found;
}

// Waits until the sound has played out and the device has written it.
inline bool waitUntilQuiet() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::soundIsPlaying()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Let the device write out its last buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
}

}  // namespace varnol
