// Archives of sprite files for the character model tests: entry names are
// built from the sprite directories, the files from the ACT and SPR fixtures.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "archive/archive_set.h"
#include "sprites/act_fixture.h"
#include "viewer/name_lists.h"
#include "sprites/spr_fixture.h"
#include "sprites/spr_image.h"
#include "viewer/sprite_paths.h"

namespace varnol {

// An ACT whose actions have the given frame counts, each frame one layer of
// SPR frame 0, with the given delay.
inline std::vector<uint8_t> actWithFrames(const std::vector<int>& frameCounts, float delay = 1.5f,
                                          uint16_t version = 0x204) {
    FixtureAct act;
    act.version = version;
    for (int frames : frameCounts) {
        FixtureAction action;
        action.delay = delay;
        for (int f = 0; f < frames; ++f) {
            FixtureFrame frame;
            FixtureLayer layer;
            frame.layers = {layer};
            action.frames.push_back(frame);
        }
        act.actions.push_back(action);
    }
    return buildAct(act);
}

// An ACT of `actions` actions of one frame each.
inline std::vector<uint8_t> actWithActions(int actions, float delay = 1.5f) {
    return actWithFrames(std::vector<int>(actions, 1), delay);
}

// A one-frame SPR whose single pixel has palette index `marker`, so a test
// can tell which file a sprite was decoded from.
inline std::vector<uint8_t> sprMarked(uint8_t marker) {
    SprFixture spr;
    spr.indexed.push_back({1, 1, {marker}});
    return buildSpr(spr);
}

inline uint8_t markerOf(const SprImage& image) {
    return image.frames.empty() || image.frames[0].pixels.empty() ? 0 : image.frames[0].pixels[0];
}

// A version-2 archive holding the files (and directory entries), opened in
// an ArchiveSet.
class SpriteArchive {
public:
    SpriteArchive& file(const std::string& name, const std::vector<uint8_t>& bytes) {
        entries_.push_back(version2Entry(name, bytes, 1));
        return *this;
    }
    // An ACT and SPR pair: stem + ".act" and stem + ".spr".
    SpriteArchive& pair(const std::string& stem, const std::vector<uint8_t>& act, uint8_t marker = 1) {
        file(stem + ".act", act);
        return file(stem + ".spr", sprMarked(marker));
    }
    SpriteArchive& directory(const std::string& name) {
        entries_.push_back(directoryEntry(name, 2));
        return *this;
    }
    ArchiveSet& open() {
        const std::string path = dir_.file("sprites.grf");
        writeFileBytes(path, buildVersion2Archive(entries_));
        set_ = std::make_unique<ArchiveSet>();
        EXPECT_EQ(set_->openArchive(path.c_str()), OpenResult::opened);
        return *set_;
    }

private:
    TempDir dir_;
    std::vector<StoredEntry> entries_;
    std::unique_ptr<ArchiveSet> set_;
};

// A catalogue of a few texts; other keys show as themselves.
inline TranslateFunction translations(std::map<std::string, std::string> texts = {}) {
    return [texts = std::move(texts)](const std::string& key) {
        const auto found = texts.find(key);
        return found == texts.end() ? key : found->second;
    };
}

namespace names {
using namespace sprite_paths;
// "검_검광": the flash suffix of swords.
inline const std::string kSwordFlash = "\xb0\xcb_\xb0\xcb\xb1\xa4";
inline std::string maleBody(const std::string& key) { return kMaleBodyDirectory + key; }
inline std::string femaleBody(const std::string& key) { return kFemaleBodyDirectory + key; }
inline std::string maleAccessory(const std::string& key) { return kMaleAccessoryDirectory + key; }
inline std::string monster(const std::string& key) { return kMonsterDirectory + key; }
inline std::string npc(const std::string& key) { return kNpcDirectory + key; }
inline std::string maleHead(int number) { return headPath(number, true); }
inline std::string femaleHead(int number) { return headPath(number, false); }
inline std::string weapon(const std::string& job, const std::string& sex, const std::string& key) {
    return equipmentStem(kHumanDirectory, job, sex) + key;
}
inline std::string shield(const std::string& job, const std::string& sex, const std::string& key) {
    return equipmentStem(kShieldDirectory, job, sex) + key;
}
}  // namespace names

}  // namespace varnol
