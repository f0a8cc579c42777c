/*
 * Paints the creature, its star, the guide and the lantern glow onto palette-indexed canvases.
 * Shapes are laid down from back to front, later ones covering earlier ones, and the ink outline
 * comes last where there is one. Turned views face left; the right-hand ones are left to mirroring
 * by the caller. The anchor constants of the header are used for drawing here and for placing
 * layers elsewhere, so shapes and constants have to move together.
 */
#include "tools/sample_art/creatures.h"

#include "tools/sample_art/palette.h"

namespace varnol::sample_art {

IndexedCanvas drawCreature(View view) {
    IndexedCanvas c(kCreatureWidth, kCreatureHeight);
    const float x = kCreatureWidth / 2.0f;
    // With a vertical radius of 11 the body ends at 18 + 11 = 29, which is kCreatureBottom.
    const float y = 18.0f;
    // The sprout on top leans backwards as the creature turns away.
    const float lean = view == View::front ? 0.0f : view == View::back ? 0.0f : 2.5f;
    // The sprout goes first, so that the body hides the root of its stem.
    c.line({x + lean * 0.4f, kCreatureTop + 3.0f}, {x + 1.5f + lean, kCreatureTop - 2.5f}, 1.8f, kHatDark);
    c.fillEllipse(x + 3.5f + lean, kCreatureTop - 3.0f, 2.8f, 1.6f, kHat);
    c.fillEllipse(x, y, 14.0f, 11.0f, kBlob);
    c.fillEllipse(x + 4.0f, y + 4.0f, 9.5f, 6.0f, kBlobDark);
    // Painting the base colour again, shifted up and to the left, leaves only a crescent of the
    // dark ellipse at the lower right.
    c.fillEllipse(x - 1.0f, y + 1.0f, 12.0f, 8.5f, kBlob);
    c.fillEllipse(x - 5.0f, y - 5.0f, 4.0f, 2.4f, kBlobLight);

    auto eye = [&c](float ex, float ey) {
        c.fillEllipse(ex, ey, 1.8f, 2.6f, kEye);
        // The glint sits up and left of the eye's centre: an eye at (12.5, 18) gets its white
        // pixel at (12, 16).
        c.set(static_cast<int>(ex - 0.5f), static_cast<int>(ey - 1.5f), kWhite);
    };
    switch (view) {
        case View::front:
            eye(x - 4.0f, y);
            eye(x + 4.0f, y);
            c.fillRect(x - 1.5f, y + 5.0f, x + 1.5f, y + 6.0f, kBlobDark);
            c.fillEllipse(x - 8.0f, y + 3.5f, 1.8f, 1.0f, kCheek);
            c.fillEllipse(x + 8.0f, y + 3.5f, 1.8f, 1.0f, kCheek);
            break;
        case View::frontLeft:
            // The face slides left with the turn: the eyes' midpoint moves from x to x - 4.5, and
            // the side view keeps a single eye.
            eye(x - 8.0f, y);
            eye(x - 1.0f, y);
            c.fillRect(x - 5.5f, y + 5.0f, x - 2.5f, y + 6.0f, kBlobDark);
            break;
        case View::left:
            eye(x - 10.0f, y);
            c.fillRect(x - 13.0f, y + 5.0f, x - 11.0f, y + 6.0f, kBlobDark);
            break;
        case View::backLeft:
        case View::back:
            c.fillEllipse(x + (view == View::back ? 0.0f : 3.0f), y + 6.0f, 4.0f, 1.6f, kBlobDark);
            break;
    }
    c.outline(kInk);
    return c;
}

IndexedCanvas drawStar() {
    IndexedCanvas c(kStarSize, kStarSize);
    // Centred half a pixel low at (7.5, 8): the radius of 6.8 then leaves 1.2 pixels free at the
    // top for the outline.
    c.star(kStarSize / 2.0f, kStarSize / 2.0f + 0.5f, 6.8f, 2.9f, kStar);
    c.outline(kInk);
    return c;
}

IndexedCanvas drawGuide(View view) {
    IndexedCanvas c(kGuideWidth, kGuideHeight);
    const float x = kGuideWidth / 2.0f;
    // Only the face moves with the turn. The staff and lantern stay put in both views, so one
    // kGuideLantern serves to place the glow for either.
    const float turn = view == View::front ? 0.0f : 4.0f;
    // The staff with the lantern hanging from its top.
    c.line({kGuideLantern.x + 3.0f, 19.0f}, {kGuideLantern.x + 4.0f, kGuideGround - 1.0f}, 2.0f, kWood);
    c.line({kGuideLantern.x + 3.0f, 19.0f}, {kGuideLantern.x, 20.5f}, 1.2f, kWoodDark);
    c.fillRect(kGuideLantern.x - 3.0f, kGuideLantern.y - 4.0f, kGuideLantern.x + 3.0f, kGuideLantern.y + 4.0f,
               kGold);
    c.fillRect(kGuideLantern.x - 2.0f, kGuideLantern.y - 3.0f, kGuideLantern.x + 2.0f, kGuideLantern.y + 3.0f,
               kLantern);
    // Robe, hood and face.
    c.fillPolygon({{x - 7.0f, 24.0f}, {x + 7.0f, 24.0f}, {x + 12.0f, kGuideGround - 1.0f},
                   {x - 12.0f, kGuideGround - 1.0f}},
                  kRobe);
    c.fillPolygon({{x + 2.5f, 24.0f}, {x + 7.0f, 24.0f}, {x + 12.0f, kGuideGround - 1.0f},
                   {x + 4.5f, kGuideGround - 1.0f}},
                  kRobeDark);
    c.fillRect(x - 9.0f, 40.0f, x + 9.0f, 42.0f, kGold);  // the rope belt
    c.fillEllipse(x, 17.0f, 9.0f, 9.5f, kRobe);
    c.fillEllipse(x - turn, 19.0f, 5.5f, 6.0f, kSkin);
    c.fillRect(x - turn - 3.0f, 18.0f, x - turn - 1.5f, 20.5f, kEye);
    c.fillRect(x - turn + 1.5f, 18.0f, x - turn + 3.0f, 20.5f, kEye);
    // The arm that holds the staff.
    c.line({x - 6.0f, 28.0f}, {kGuideLantern.x + 3.5f, 38.0f}, 4.5f, kRobeDark);
    // The hand lands on the staff, which runs from x = 11 at the top to 12 at the foot and is at
    // about 11.4 in row 38. Being drawn later, the hand covers the wood and seems to grip it.
    c.fillEllipse(kGuideLantern.x + 3.5f, 38.0f, 2.4f, 2.4f, kSkin);
    c.outline(kInk);
    return c;
}

// Has no ink outline, since the layer's tint applies to the whole disc and a dark rim would show
// in the light.
IndexedCanvas drawGlow() {
    IndexedCanvas c(kGlowSize, kGlowSize);
    c.fillEllipse(kGlowSize / 2.0f, kGlowSize / 2.0f, kGlowSize / 2.0f - 0.5f, kGlowSize / 2.0f - 0.5f, kWhite);
    return c;
}

}  // namespace varnol::sample_art
