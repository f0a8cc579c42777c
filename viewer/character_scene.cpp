/*
 * Fills and empties the scene's sprite slots from the archives and moves its animation position.
 * The loaders that take a display name look up its file key in the scene's name lists, so those
 * must be built first; the key becomes an ACT and an SPR path, and loadActSprite puts the decoded
 * pair into the slot. Loaders differ in whether a failure leaves the slot empty or keeps the old
 * sprite. Action numbers depend on the body's action count, so resetAnimation belongs after a body
 * change and before a motion or direction is selected.
 */
#include "viewer/character_scene.h"

#include <vector>

#include "archive/archive_set.h"
#include "viewer/sprite_paths.h"

namespace varnol {

namespace {

using namespace sprite_paths;

// Paths were made for buffers of 260 bytes; a longer one never names an
// entry (entry names are shorter than 112 bytes).
constexpr size_t kPathLimit = 259;

// An overlong path, a missing entry and an empty entry all give false, and the caller's vector is
// then unchanged.
bool readInto(ArchiveSet& archives, const std::string& path, std::vector<uint8_t>& copy) {
    if (path.size() > kPathLimit || !archives.readEntry(path.c_str())) return false;
    const uint32_t length = archives.entryDataLength();
    if (length == 0) return false;
    copy.assign(archives.entryData(), archives.entryData() + length);
    return true;
}

bool loadPair(CharacterScene& scene, SpriteSlot slot, const std::string& stem) {
    return loadActSprite(scene, slot, stem + ".act", stem + ".spr");
}

}  // namespace

bool loadActSprite(CharacterScene& scene, SpriteSlot slot, const std::string& actPath,
                   const std::string& sprPath) {
    // The set's data buffer is replaced by the next read: keep a copy.
    std::vector<uint8_t> act;
    if (!readInto(scene.archives, actPath, act)) return false;
    std::vector<uint8_t> spr;
    if (!readInto(scene.archives, sprPath, spr)) return false;
    // Reached only when both files were read, which is why a failure keeps the old sprite. The
    // assignment destroys that sprite, so a pointer taken earlier from scene.body() must not be
    // used afterwards. Files that were read but do not decode still count as loaded.
    scene.slots[slot] = makeActSprite(act.data(), act.size(), spr.data(), spr.size());
    return true;
}

void emptySlot(CharacterScene& scene, SpriteSlot slot) { scene.slots[slot].reset(); }

void releaseAllSprites(CharacterScene& scene) {
    for (auto& slot : scene.slots) slot.reset();
}

bool loadBody(CharacterScene& scene, const std::string& displayName, bool male) {
    // Emptied before the lookup, so an unknown name or a missing file leaves no body rather than
    // the previous one.
    emptySlot(scene, kBodySlot);
    const NameList& list = male ? scene.lists.maleBodies : scene.lists.femaleBodies;
    const std::string* key = lookupKey(list, displayName);
    if (key == nullptr) return false;
    return loadPair(scene, kBodySlot, (male ? kMaleBodyDirectory : kFemaleBodyDirectory) + *key);
}

bool loadHead(CharacterScene& scene, bool male) {
    emptySlot(scene, kHeadSlot);
    // Having no head is a success, so assemblePlayer carries on.
    if (scene.headNumber == 0) return true;
    return loadPair(scene, kHeadSlot, headPath(scene.headNumber, male));
}

bool loadAccessory(CharacterScene& scene, int n, const std::string& displayName, bool male) {
    if (n < 1 || n > 3) return false;
    // Relies on the three accessory slots being consecutive in SpriteSlot: n = 3 gives
    // kAccessory1Slot + 2, which is kAccessory3Slot.
    const SpriteSlot slot = static_cast<SpriteSlot>(kAccessory1Slot + n - 1);
    emptySlot(scene, slot);
    // The index alone decides that there is no accessory; the display name is not looked at then.
    if (scene.accessoryIndex[n - 1] == 0) return true;
    const NameList& list = male ? scene.lists.maleAccessories : scene.lists.femaleAccessories;
    const std::string* key = lookupKey(list, displayName);
    if (key == nullptr) return false;
    return loadPair(scene, slot, (male ? kMaleAccessoryDirectory : kFemaleAccessoryDirectory) + *key);
}

// The final result is that of the flash, so false can also mean that the weapon is in place
// without one, or that it was removed on request. An unknown name or missing weapon files leave
// the old weapon and its flash as they were.
bool loadWeapon(CharacterScene& scene, const std::string& displayName, const std::string& job,
                const std::string& sex) {
    if (displayName == kNoWeaponOrShield) {
        emptySlot(scene, kWeaponSlot);
        emptySlot(scene, kWeaponFlashSlot);
        return false;
    }
    const std::string* key = lookupKey(scene.weapons, displayName);
    if (key == nullptr) return false;
    if (!loadPair(scene, kWeaponSlot, equipmentStem(kHumanDirectory, job, sex) + *key)) return false;
    // The flash belongs to the weapon it was loaded with: a new weapon
    // without a flash of its own must not show the old one's.
    emptySlot(scene, kWeaponFlashSlot);
    return loadWeaponFlash(scene, *key, job, sex);
}

bool loadWeaponFlash(CharacterScene& scene, const std::string& weaponKey, const std::string& job,
                     const std::string& sex) {
    const std::string stem = equipmentStem(kHumanDirectory, job, sex);
    const int itemNumber = leadingNumber(weaponKey);
    // A key with an item number takes its flash path from the number alone; other keys are used
    // whole, with the flash suffix added.
    if (itemNumber != 0) return loadPair(scene, kWeaponFlashSlot, stem + weaponFlashSuffix(itemNumber));
    return loadPair(scene, kWeaponFlashSlot, stem + weaponKey + kFlashSuffix);
}

bool loadShield(CharacterScene& scene, const std::string& displayName, const std::string& job,
                const std::string& sex) {
    if (displayName == kNoWeaponOrShield) {
        emptySlot(scene, kShieldSlot);
        return false;
    }
    const std::string* key = lookupKey(scene.shields, displayName);
    if (key == nullptr) return false;
    return loadPair(scene, kShieldSlot, equipmentStem(kShieldDirectory, job, sex) + *key);
}

// The SPR path is worked out separately from the ACT path, so loadPair does not fit here. Only the
// body slot changes, and only on success: parts of an earlier player stay until the caller empties
// them.
bool loadMonster(CharacterScene& scene, const std::string& displayName) {
    const std::string* key = lookupKey(scene.lists.monsters, displayName);
    if (key == nullptr) return false;
    return loadActSprite(scene, kBodySlot, kMonsterDirectory + *key + ".act", monsterSprPath(*key));
}

bool loadNpc(CharacterScene& scene, const std::string& displayName) {
    const std::string* key = lookupKey(scene.lists.npcs, displayName);
    if (key == nullptr) return false;
    return loadPair(scene, kBodySlot, kNpcDirectory + *key);
}

bool assemblePlayer(CharacterScene& scene, const std::string& bodyName, bool male,
                    const std::array<std::string, 3>& accessoryNames) {
    // An early return keeps the parts loaded so far and does not reach the lines that empty the
    // weapon, flash and shield.
    if (!loadHead(scene, male)) return false;
    if (!loadBody(scene, bodyName, male)) return false;
    for (int n = 1; n <= 3; ++n) {
        if (!loadAccessory(scene, n, accessoryNames[n - 1], male)) return false;
    }
    emptySlot(scene, kWeaponSlot);
    emptySlot(scene, kWeaponFlashSlot);
    emptySlot(scene, kShieldSlot);
    return true;
}

void resetAnimation(CharacterScene& scene) {
    const ActSprite* body = scene.body();
    scene.actionCount = body != nullptr ? body->animation.actionCount() : 0;
    scene.frameCount = body != nullptr ? body->animation.frameCount(0) : 0;
    scene.direction = 0;
    scene.action = 0;
    scene.frame = 0;
}

// Motion 2 facing 3 is action 19 in a full body, while direction 5 of a two-action body is action
// 1. The result is not checked against the action count, so the motion must be one the body has.
int actionFor(const CharacterScene& scene, int motion, int direction) {
    const int actions = scene.body() != nullptr ? scene.body()->animation.actionCount() : 0;
    if (actions == 1) return 0;
    if (actions == 2) return direction % 2;
    return kActionsPerMotion * motion + direction;
}

namespace {

void setAction(CharacterScene& scene, int action) {
    // Cleared while action, frame count and frame disagree. The frame goes back to 0 because the
    // new action may have fewer frames than the old one.
    scene.ready = false;
    scene.action = action;
    scene.frameCount = scene.body() != nullptr ? scene.body()->animation.frameCount(action) : 0;
    scene.frame = 0;
    scene.ready = true;
}

}  // namespace

void selectActionGroup(CharacterScene& scene, int motion) {
    setAction(scene, actionFor(scene, motion, scene.direction));
}

void selectDirection(CharacterScene& scene, int direction, int motion) {
    // Stored so that a later selectActionGroup keeps the character facing the same way.
    scene.direction = direction;
    setAction(scene, actionFor(scene, motion, direction));
}

int timerInterval(const CharacterScene& scene) {
    for (const auto& slot : scene.slots) {
        if (!slot) continue;
        // The first filled slot settles the interval, even when its delay is unusable; later slots
        // are not asked. A delay of 150.7 gives 150, while 0.9 or a NaN gives kNoInterval.
        const float delay = slot->animation.frameDelay(scene.action);
        // Cut towards zero; anything that is not a positive int means never.
        if (!(delay >= 1.0f)) return kNoInterval;
        // Tested before the cast, because converting a float beyond the int range is undefined. As
        // a float the limit rounds up to 2147483648.
        if (delay >= static_cast<float>(kNoInterval)) return kNoInterval;
        return static_cast<int>(delay);
    }
    return kNoInterval;
}

}  // namespace varnol
