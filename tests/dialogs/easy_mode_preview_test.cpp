// Easy mode's preview pane on the headless backend: selecting a file shows
// its preview text (a damaged one its error), play is offered for animations
// and sounds only, and an animation's play button runs the frame timer.
#include "../sprites/act_fixture.h"
#include "../sprites/spr_fixture.h"
#include "dialog_fixture.h"
#include "easymode/easy_mode.h"
#include "easymode/easy_mode_controls.h"
#include "media/sound.h"

namespace varnol {

using namespace dialogtest;
using dialog::Window;

namespace {

// Control id of the tree in Easy mode's window; it has to match the dialog's own number, or no
// item is found.
constexpr int kTree = 1044;

// Copies by range, so zero bytes inside a built file survive; the archive rows take their contents
// as strings.
std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string spriteFile() {
    SprFixture spr;
    spr.indexed.push_back({2, 2, {1, 2, 3, 4}});
    return asText(buildSpr(spr));
}

// A tiny mono sound. Its header is written out by hand, so a change to the samples or the format
// must be carried into the header and into both expected preview lines, which read 1 channel,
// 22050 Hz, 8 bits and 4 sample bytes.
std::string soundFile() {
    std::string wav = "RIFF";
    const unsigned char rest[] = {40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                  0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0,
                                  128, 128, 128, 128};
    // The length is passed because the array holds zero bytes: taken as a C string, it would end
    // after the first byte.
    wav.append(reinterpret_cast<const char*>(rest), sizeof rest);
    return wav;
}

}  // namespace

TEST_F(DialogTest, EasyModePreviewShowsEachKindAndOffersPlayForAnimationsAndSounds) {
    ArchiveSet set;
    // The first entry's name and text are stored as EUC-KR but looked up and compared as plain
    // literals, so it covers the conversion as well. x.gnd gets an explicit length of 5, and its
    // preview is expected to be a hex dump of those five bytes.
    set.openArchive(archive("p.grf", {{"data\\" + eucKr("안녕") + ".txt", eucKr("한글 text")},
                                      {"data\\bad.bmp", "BM\x10"},
                                      {"data\\m.act", asText(buildAct(sampleAct(0x205)))},
                                      {"data\\m.spr", spriteFile()},
                                      {"data\\s.wav", soundFile()},
                                      {"data\\x.gnd", std::string("\x01\x02GND", 5)}})
                        .c_str());
    // The dialog procedure works on this object and the script reads its preview frame, so it has
    // to outlive runModal.
    easymode::EasyMode state{set, {}, {}, dialog::kNoTreeItem, path(), {}, {}, {}};
    struct Seen {
        std::string text;
        bool playable;
    };
    std::map<std::string, Seen> seen;
    // These results, like the two below, start at the value that fails its check, so a script that
    // never runs or stops early cannot pass unnoticed.
    bool playingAfterClick = false, timerRan = false, stoppedAfterSecondClick = false;
    int frameAfterTick = -1;
    bool playableBeforeAnySelection = true;
    // Queued before runModal, which plays it while the window is open. The script only gathers
    // values through its references; most checks wait until the window has closed.
    dialog::headless::queueScript([&](Window& w) {
        playableBeforeAnySelection = dialog::isEnabled(w, easymode::kPreviewPlay);
        for (const char* label : {"안녕.txt", "bad.bmp", "m.act", "m.spr", "s.wav", "x.gnd"}) {
            const dialog::TreeItem item = itemAt(w, kTree, {"data", label});
            // ASSERT leaves only the lambda, not the test. The remaining steps are skipped, and
            // the checks after runModal then meet the starting values.
            ASSERT_NE(item, dialog::kNoTreeItem) << label;
            dialog::headless::selectTreeItem(w, kTree, item);
            seen[label] = {dialog::text(w, easymode::kPreviewText), dialog::isEnabled(w, easymode::kPreviewPlay)};
        }
        // The loop ended on x.gnd, which offers no play, so the animation has to be selected again
        // before the click.
        dialog::headless::selectTreeItem(w, kTree, itemAt(w, kTree, {"data", "m.act"}));
        dialog::headless::click(w, easymode::kPreviewPlay);
        playingAfterClick = dialog::text(w, easymode::kPreviewPlay) == "停止" && dialog::isPushed(w, easymode::kPreviewPlay);
        // Fires the timer by hand, so the test does not wait for real time: one tick after the
        // click takes the preview to frame 1.
        timerRan = dialog::headless::tick(w, easymode::kPreviewTimer);
        frameAfterTick = state.preview.frame;
        dialog::headless::click(w, easymode::kPreviewPlay);
        // The same button stops the animation. Both signs are needed: the timer must be gone, and
        // the caption must be back to its first text.
        stoppedAfterSecondClick = dialog::headless::runningTimers(w).count(easymode::kPreviewTimer) == 0 &&
                                  dialog::text(w, easymode::kPreviewPlay) == "再生";
    });
    testing::internal::CaptureStdout();
    dialog::runModal(dialog::kDialog103, easymode::easyModeProcedure(state));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(playableBeforeAnySelection);
    EXPECT_EQ(seen["안녕.txt"].text, "한글 text");
    EXPECT_EQ(seen["bad.bmp"].text, "BMP: BMP のヘッダーが途中で切れています。");
    // rfind with position 0 matches only at the start, so this pins the opening words and leaves
    // the rest of the text free to change.
    EXPECT_EQ(seen["m.act"].text.rfind("ACT アニメーション、", 0), 0u) << seen["m.act"].text;
    EXPECT_EQ(seen["m.spr"].text, "SPR スプライト、インデックス 1 フレームと RGBA 0 フレーム、最初は 2 x 2");
    EXPECT_EQ(seen["s.wav"].text, "WAV 音声、1 チャンネル、22050 Hz、8 ビット、サンプル 4 バイト");
    EXPECT_EQ(seen["x.gnd"].text.rfind("00000000  01 02 47 4e 44", 0), 0u) << seen["x.gnd"].text;
    const std::map<std::string, bool> playable = {{"안녕.txt", false}, {"bad.bmp", false}, {"m.act", true},
                                                  {"m.spr", false},    {"s.wav", true},    {"x.gnd", false}};
    // A label the script never reached would be created here with playable false and could match
    // by accident; the text checks above catch that case.
    for (const auto& [label, expected] : playable) EXPECT_EQ(seen[label].playable, expected) << label;
    EXPECT_TRUE(playingAfterClick);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(frameAfterTick, 1);  // the sample animation's first action has several frames
    EXPECT_TRUE(stoppedAfterSecondClick);
}

// Without an audio output the play button says so under the sound's line.
TEST_F(DialogTest, ASoundThatCannotPlaySaysSoInThePreview) {
    ArchiveSet set;
    set.openArchive(archive("p.grf", {{"data\\s.wav", soundFile()}}).c_str());
    easymode::EasyMode state{set, {}, {}, dialog::kNoTreeItem, path(), {}, {}, {}};
    // Closed before the driver name changes, so that an output opened by an earlier test is not
    // simply used again.
    platform::closeSound();
    // SDL takes its audio driver from this variable when audio starts. No driver has this name, so
    // opening the output fails on machines with and without a sound card.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string shown;
    // Starts as true so that the final check fails unless the script really read the button.
    bool playing = true;
    dialog::headless::queueScript([&](Window& w) {
        dialog::headless::selectTreeItem(w, kTree, itemAt(w, kTree, {"data", "s.wav"}));
        dialog::headless::click(w, easymode::kPreviewPlay);
        shown = dialog::text(w, easymode::kPreviewText);
        playing = dialog::isPushed(w, easymode::kPreviewPlay);
    });
    testing::internal::CaptureStdout();
    dialog::runModal(dialog::kDialog103, easymode::easyModeProcedure(state));
    testing::internal::GetCapturedStdout();
    // Closes the sound and removes the variable again, so that later tests in the same process do
    // not inherit the failing driver.
    platform::closeSound();
    unsetenv("SDL_AUDIODRIVER");
    // The sound's own line stays and the failure is added below it after a CRLF, so the
    // description is not lost.
    EXPECT_EQ(shown, "WAV 音声、1 チャンネル、22050 Hz、8 ビット、サンプル 4 バイト\r\n"
                     "再生できませんでした（音声の出力先がないか、この音声は再生できません）。");
    EXPECT_FALSE(playing);
}

}  // namespace varnol
