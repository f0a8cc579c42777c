// Sounds through SDL's disk audio driver, which writes every sample the
// device plays into a file instead of a sound card.
#include "media/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "sound/wav_fixture.h"

namespace varnol {

namespace {

// Gives each test its own recording file in a temporary directory and sends SDL's output there.
class DiskAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        recording_ = dir_.file("played.raw");
        // SDL reads these variables when audio is started, so they must be set before a test plays
        // its first sound.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording_.c_str(), 1);
    }
    void TearDown() override {
        // The device is closed before the variables go, so the next test opens it afresh with its
        // own settings.
        platform::closeSound();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    TempDir dir_;
    std::string recording_;
};

// Each sound has its own level, which serves as its mark in the recording: samplesAt counts how
// many samples have that level.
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
    // Closing the device ends the writing, so the file is complete when it is read.
    platform::closeSound();

    const Bytes recording = readFileBytes(recording_);
    // At 22050 samples a second 0.4 s is 8820 samples and 0.1 s is 2205. The refused second sound
    // must leave no sample at all, which shows that it was neither mixed in nor queued.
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

// ALSA with a configuration that names no device fails on every machine;
// what it says about that stays off the console.
TEST(NoAudioDevice, AlsaSaysNothingOnTheConsole) {
    const std::string config = testing::TempDir() + "empty-alsa.conf";
    { std::ofstream empty(config); }
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    const Bytes tone = squareWave(7000, 0.1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::playSoundFromMemory(tone.data(), tone.size()));
    const std::string said = testing::internal::GetCapturedStderr();
    platform::closeSound();
    unsetenv("ALSA_CONFIG_PATH");
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(said, "");
}

// Sets the driver itself instead of using the fixture, as there is no recording to look at.
TEST(NoAudioDevice, IsSilenceNotAFailure) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const Bytes tone = squareWave(7000, 0.1);
    EXPECT_FALSE(platform::playSoundFromMemory(tone.data(), tone.size()));
    EXPECT_FALSE(platform::soundIsPlaying());
    // Stopping and closing must also work when no device was ever opened.
    platform::stopSound();
    platform::closeSound();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

}  // namespace varnol
