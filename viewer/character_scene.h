// The model behind the character viewer: which sprite parts are loaded from
// the archives, where the animation stands, and the camera. A player
// character is a body with a head, up to three accessories, a weapon with its
// flash and a shield; a monster or an NPC occupies the body slot alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "viewer/act_sprite.h"
#include "viewer/name_lists.h"
#include "viewer/sprite_renderer.h"
#include "viewer/view_camera.h"

namespace varnol {

class ArchiveSet;

// The list entries that choose no part. kNoWeaponOrShield, with its leading
// space (so that it sorts before every name in the sorted lists), removes the
// weapon or the shield; kNoPart is the first head and accessory choice.
constexpr char kNoWeaponOrShield[] = " nothing";
constexpr char kNoPart[] = "nothing";

enum SpriteSlot {
    kBodySlot,
    kHeadSlot,
    kAccessory1Slot,
    kAccessory2Slot,
    kAccessory3Slot,
    kWeaponSlot,
    kWeaponFlashSlot,
    kShieldSlot,
    kSlotCount
};

// The facing directions as the dialog's buttons lay them out: 0 down
// (towards the viewer), then clockwise on screen: 1 down-left, 2 left, 3
// up-left, 4 up, 5 up-right, 6 right, 7 down-right.
constexpr int kDirectionCount = 8;

// Bodies hold their actions in groups of eight, one per direction:
// action = 8 x motion + direction.
constexpr int kActionsPerMotion = 8;

// Where the character stands in the world: the body's frame origin.
constexpr float kCharacterOriginX = 150.0f;
constexpr float kCharacterOriginY = 50.0f;

// The interval that means "never" (nothing loaded, or no positive delay).
constexpr int kNoInterval = 2147483647;

struct CharacterScene {
    CharacterScene(ArchiveSet& archiveSet, TranslateFunction lookup)
        : archives(archiveSet), translate(std::move(lookup)) {}

    ArchiveSet& archives;  // used, not owned
    TranslateFunction translate;

    DragState drag;
    ViewCamera camera;
    PartNameLists lists;
    NameList weapons;  // of the current body's job and sex
    NameList shields;

    // True while the slots and the animation position agree; nothing is drawn
    // from the timer or on repaint while it is clear.
    bool ready = false;
    std::array<std::unique_ptr<ActSprite>, kSlotCount> slots;

    int action = 0;
    int frame = 0;
    int actionCount = 0;  // of the body ACT
    int frameCount = 0;   // of the current action in the body ACT
    int direction = 0;

    int headNumber = 0;                // 0: no head
    std::array<int, 3> accessoryIndex{};  // 0: none
    uint32_t background = kDefaultBackground;

    const ActSprite* body() const { return slots[kBodySlot].get(); }
};

// Loads both files into the slot. When either is missing (or empty) the slot
// keeps what it held and the result is false.
bool loadActSprite(CharacterScene& scene, SpriteSlot slot, const std::string& actPath,
                   const std::string& sprPath);
void emptySlot(CharacterScene& scene, SpriteSlot slot);
void releaseAllSprites(CharacterScene& scene);

bool loadBody(CharacterScene& scene, const std::string& displayName, bool male);
// The head of scene.headNumber (none for 0, which succeeds).
bool loadHead(CharacterScene& scene, bool male);
// Accessory n (1 to 3) as scene.accessoryIndex[n - 1] picks it (0: none).
bool loadAccessory(CharacterScene& scene, int n, const std::string& displayName, bool male);
// kNoWeaponOrShield removes the weapon and its flash.
bool loadWeapon(CharacterScene& scene, const std::string& displayName, const std::string& job,
                const std::string& sex);
bool loadWeaponFlash(CharacterScene& scene, const std::string& weaponKey, const std::string& job,
                     const std::string& sex);
// kNoWeaponOrShield removes the shield.
bool loadShield(CharacterScene& scene, const std::string& displayName, const std::string& job,
                const std::string& sex);
bool loadMonster(CharacterScene& scene, const std::string& displayName);
bool loadNpc(CharacterScene& scene, const std::string& displayName);

// Head, body and the three accessories, stopping at the first that fails;
// then no weapon, flash or shield.
bool assemblePlayer(CharacterScene& scene, const std::string& bodyName, bool male,
                    const std::array<std::string, 3>& accessoryNames);

// After every load: the body's action count and first action's frame count,
// direction, action and frame 0.
void resetAnimation(CharacterScene& scene);
// The action of a motion and direction: 0 for one-action bodies, the
// direction modulo 2 for two-action bodies, else 8 x motion + direction.
int actionFor(const CharacterScene& scene, int motion, int direction);
void selectActionGroup(CharacterScene& scene, int motion);
void selectDirection(CharacterScene& scene, int direction, int motion);

// Milliseconds per frame: the delay of the current action in the first
// loaded part (body first), or kNoInterval.
int timerInterval(const CharacterScene& scene);

// Draws the loaded parts: the shield behind the body when the character
// faces left or away, heads and accessories fixed by the body frame's anchor,
// weapon and flash, the shield in front otherwise.
void drawCharacter(SpriteRenderer& renderer, const CharacterScene& scene);
// Clears to the scene's background, applies its camera and draws the
// character. The caller swaps buffers.
void renderScene(SpriteRenderer& renderer, const CharacterScene& scene);

}  // namespace varnol
