// The viewer's sounds through SDL's disk audio driver: the body's events play
// their WAV files while auto-advance runs, one at a time.
#include <gtest/gtest.h>

#include "sound/wav_fixture.h"
#include "viewer_dialog_fixture.h"

namespace varnol {

namespace {

TEST_F(ViewerDialogTest, EventsPlayWhileRunningAndASecondWaitsForNothing) {
    TempDir dir;
    const std::string recording = dir.file("played.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    archive_.file("data\\wav\\tone.wav", squareWave(7000, 0.3));

    run([](Window& window) {
        pickBody(window, "Walker");
        EXPECT_FALSE(platform::soundIsPlaying());  // frame 0 names no event
        headless::tick(window, kAnimationTimer);   // frame 1: event 0
        EXPECT_TRUE(platform::soundIsPlaying());
        // Frame 1 again while the tone plays: skipped.
        headless::scroll(window, kFrameBar, dialog::ScrollCode::thumbTrack, 2);
        ASSERT_TRUE(waitUntilQuiet());
        headless::tick(window, kAnimationTimer);  // frame 2: event -1
        EXPECT_FALSE(platform::soundIsPlaying());
        // Stopped, frame 1 plays nothing.
        headless::click(window, kStop);
        headless::scroll(window, kFrameBar, dialog::ScrollCode::thumbTrack, 2);
        EXPECT_FALSE(platform::soundIsPlaying());
    });
    EXPECT_EQ(samplesAt(readFileBytes(recording), 7000), static_cast<size_t>(kRate * 0.3));
    unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace

}  // namespace varnol
