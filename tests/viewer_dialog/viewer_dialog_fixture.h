// The viewer dialog on the headless backend over a small archive of sprites,
// with an offscreen GL context for the picture where a test looks at it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/dialog.h"
#include "gui/headless/dialog_headless.h"
#include "media/offscreen_gl.h"
#include "media/sound.h"
#include "support/built_catalogue.h"
#include "viewer/viewer_dialog.h"
#include "viewer/viewer_fixture.h"

namespace varnol {

using namespace viewer_controls;
using dialog::Window;
namespace headless = dialog::headless;

inline const std::string kJob = "walker";
inline const std::string kMaleWord = sprite_paths::kMaleWord;
inline const std::string kFemaleWord = sprite_paths::kFemaleWord;

// A body of two motions of eight directions; direction d of motion m has
// 8 frames and a delay of (d + 1) x 100 ms. Its frame f shows SPR frame f, a
// 20 x 20 square whose colour is palette index f + 1, centred 20 above the
// origin; frame 1 of every action names event 0.
inline std::vector<uint8_t> walkerAct() {
    FixtureAct act;
    for (int m = 0; m < 2; ++m) {
        for (int d = 0; d < 8; ++d) {
            FixtureAction action;
            action.delay = static_cast<float>(d + 1);
            for (int f = 0; f < 8; ++f) {
                FixtureFrame frame;
                FixtureLayer layer;
                layer.sprite = f;
                layer.y = -20;
                frame.layers = {layer};
                frame.eventIndex = f == 1 ? 0 : -1;
                action.frames.push_back(frame);
            }
            act.actions.push_back(action);
        }
    }
    act.events = {"tone.wav"};
    return buildAct(act);
}

// Eight 20 x 20 squares in palette colours 1 to 8 (colour i is red i,
// green i + 1, blue i + 2 in the fixture palette).
inline std::vector<uint8_t> squaresSpr(int count = 8) {
    SprFixture spr;
    for (int f = 0; f < count; ++f) {
        spr.indexed.push_back({20, 20, std::vector<uint8_t>(400, static_cast<uint8_t>(f + 1))});
    }
    return buildSpr(spr);
}

class ViewerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        useBuiltCatalogue(catalogue::Language::english);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        archive_.file(names::maleBody(kJob + sprite_paths::kMaleSuffix) + ".act", walkerAct())
            .file(names::maleBody(kJob + sprite_paths::kMaleSuffix) + ".spr", squaresSpr())
            .pair(names::femaleBody(kJob + sprite_paths::kFemaleSuffix), actWithActions(16))
            .pair(names::maleHead(1), actWithActions(16), 61)
            .pair(names::maleHead(2), actWithActions(16), 62)
            .pair(names::maleAccessory(kMaleWord + "_hat"), actWithActions(16), 63)
            .pair(names::maleAccessory(kMaleWord + "_band"), actWithActions(16), 64)
            .pair(names::weapon(kJob, kMaleWord, "1101"), actWithActions(16), 65)
            .pair(names::weapon(kJob, kMaleWord, names::kSwordFlash), actWithActions(16), 66)
            .pair(names::shield(kJob, kMaleWord, "buckler"), actWithActions(16), 67)
            .pair(names::monster("blob"), actWithActions(13))
            .pair(names::monster("big"), actWithActions(104))
            .file(names::monster("broken.act"), actWithActions(8))
            .pair(names::npc("guide"), actWithActions(2));
    }
    void TearDown() override {
        headless::reset();
        platform::closeSound();
        unsetenv("SDL_AUDIODRIVER");
    }

    // Runs the dialog with the script; returns what runViewerDialog returns.
    int run(headless::Script script) {
        ArchiveSet& archives = archive_.open();
        headless::queueScript(std::move(script));
        return runViewerDialog(archives, translations({{"walker", "Walker"},
                                                    {"hat", "Hat"},
                                                    {"item1101", "Sword"},
                                                    {"PCActName0", "Stand"},
                                                    {"PCActName1", "Walk"},
                                                    {"MobActName0", "Idle"}}));
    }

    // Gives the dialog's picture an offscreen context.
    void provideGl() {
        gl_ = platform::OffscreenGl::create(300, 300);
        ASSERT_NE(gl_, nullptr);
        headless::provideGl([this] { return gl_->makeCurrent(); });
    }
    // The picture's pixel x from the left, y from the bottom.
    std::array<uint8_t, 3> pixel(int x, int y) {
        const std::vector<uint8_t> pixels = gl_->readPixels();
        const size_t at = (static_cast<size_t>(y) * 300 + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    SpriteArchive archive_;
    std::unique_ptr<platform::OffscreenGl> gl_;
};

inline std::vector<std::string> comboItems(Window& window, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < dialog::comboCount(window, id); ++i) items.push_back(dialog::comboItemText(window, id, i));
    return items;
}

// Picks the body list's item with this text.
inline void pickBody(Window& window, const std::string& name) {
    for (int i = 0; i < dialog::comboCount(window, kBody); ++i) {
        if (dialog::comboItemText(window, kBody, i) == name) {
            headless::selectComboItem(window, kBody, i);
            return;
        }
    }
    ADD_FAILURE() << "no body " << name;
}

inline int animationInterval(Window& window) {
    const auto timers = headless::runningTimers(window);
    const auto found = timers.find(kAnimationTimer);
    return found == timers.end() ? -1 : found->second;
}

}  // namespace varnol
