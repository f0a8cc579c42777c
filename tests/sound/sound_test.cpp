// Sounds through SDL's disk audio driver, which writes every sample the
// device plays into a file instead of a sound card.
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "archive/archive_fixture.h"

namespace {

constexpr int kRate = 22050;

// A mono, 16-bit WAV file of a square wave between +level and -level.
Bytes squareWave(int16_t level, double seconds) {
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
size_t samplesAt(const Bytes& recording, int16_t level) {
    size_t found = 0;
    for (size_t i = 0; i + 1 < recording.size(); i += 2) {
        const int16_t value = static_cast<int16_t>(recording[i] | (recording[i + 1] << 8));
        if (value == level || value == -level) ++found;
    }
    return found;
}

bool waitUntilQuiet() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::soundIsPlaying()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Let the device write out its last buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
}

class DiskAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        recording_ = dir_.file("played.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording_.c_str(), 1);
    }
    void TearDown() override {
        platform::closeSound();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    TempDir dir_;
    std::string recording_;
};

TEST_F(DiskAudioTest, PlaysTheToneAndSkipsASecondSoundWhileItPlays) {
    const Bytes first = squareWave(7000, 0.4);
    const Bytes second = squareWave(12345, 0.1);
    ASSERT_TRUE(platform::playSoundFromMemory(first.data(), first.size()));
    EXPECT_TRUE(platform::soundIsPlaying());
    EXPECT_FALSE(platform::playSoundFromMemory(second.data(), second.size()));
    ASSERT_TRUE(waitUntilQuiet());

    // Once the first has ended the next one plays.
    const Bytes third = squareWave(3000, 0.1);
    EXPECT_TRUE(platform::playSoundFromMemory(third.data(), third.size()));
    ASSERT_TRUE(waitUntilQuiet());
    platform::closeSound();

    const Bytes recording = readFileBytes(recording_);
    EXPECT_EQ(samplesAt(recording, 7000), static_cast<size_t>(kRate * 0.4));
    EXPECT_EQ(samplesAt(recording, 12345), 0u);
    EXPECT_EQ(samplesAt(recording, 3000), static_cast<size_t>(kRate * 0.1));
}

TEST_F(DiskAudioTest, WhatIsNoWavFilePlaysNothing) {
    const Bytes text = bytesOf("not a sound at all");
    EXPECT_FALSE(platform::playSoundFromMemory(text.data(), text.size()));
    EXPECT_FALSE(platform::playSoundFromMemory(nullptr, 0));
    EXPECT_FALSE(platform::soundIsPlaying());
}

TEST(NoAudioDevice, IsSilenceNotAFailure) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const Bytes tone = squareWave(7000, 0.1);
    EXPECT_FALSE(platform::playSoundFromMemory(tone.data(), tone.size()));
    EXPECT_FALSE(platform::soundIsPlaying());
    platform::stopSound();
    platform::closeSound();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
