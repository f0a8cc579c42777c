#include "media/opengl.h"
#include "viewer/character_scene.h"

namespace varnol {

namespace {

// The frame a part shows at the body's frame: its last one when it has
// fewer; -1 when the part has no frames in this action (it is not drawn).
int partFrame(const ActSprite& part, int action, int frame) {
    const int frames = part.animation.frameCount(action);
    if (frames <= 0) return -1;
    return frame < frames ? frame : frames - 1;
}

void drawPart(SpriteRenderer& renderer, const ActSprite* part, int action, int frame) {
    if (part == nullptr) return;
    const int shown = partFrame(*part, action, frame);
    if (shown < 0) return;
    renderer.drawFrame(*part, kCharacterOriginX, kCharacterOriginY, action, shown);
}

// Facing left, up-left, up or up-right, the shield is behind the body.
bool shieldBehind(int direction) { return direction >= 2 && direction <= 5; }

}  // namespace

void drawCharacter(SpriteRenderer& renderer, const CharacterScene& scene) {
    const int a = scene.action;
    const int f = scene.frame;
    const ActSprite* shield = scene.slots[kShieldSlot].get();
    if (shieldBehind(scene.direction)) drawPart(renderer, shield, a, f);

    ActPoint anchor;
    if (const ActSprite* body = scene.body()) {
        drawPart(renderer, body, a, f);
        const int shown = partFrame(*body, a, f);
        if (shown >= 0) anchor = body->animation.anchorOf(a, shown);
    }
    // Heads and accessories meet the body at its anchor.
    const float pointX = kCharacterOriginX + static_cast<float>(anchor.x);
    const float pointY = kCharacterOriginY - static_cast<float>(anchor.y);
    for (SpriteSlot slot : {kHeadSlot, kAccessory1Slot, kAccessory2Slot, kAccessory3Slot}) {
        const ActSprite* part = scene.slots[slot].get();
        if (part == nullptr) continue;
        const int shown = partFrame(*part, a, f);
        if (shown >= 0) renderer.drawFrameAtAnchor(*part, pointX, pointY, a, shown);
    }
    drawPart(renderer, scene.slots[kWeaponSlot].get(), a, f);
    drawPart(renderer, scene.slots[kWeaponFlashSlot].get(), a, f);
    if (!shieldBehind(scene.direction)) drawPart(renderer, shield, a, f);
}

void renderScene(SpriteRenderer& renderer, const CharacterScene& scene) {
    std::vector<uint64_t> loaded;
    for (const auto& slot : scene.slots) {
        if (slot) loaded.push_back(slot->serial);
    }
    renderer.keepOnlySprites(loaded);
    renderer.beginPicture(scene.background);
    renderer.applyCamera(scene.camera);
    glEnable(GL_TEXTURE_2D);
    drawCharacter(renderer, scene);
    glDisable(GL_TEXTURE_2D);
    glFlush();
}

}  // namespace varnol
