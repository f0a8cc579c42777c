/*
 * Draws the player's body in each view and phase, and the head, hat, sword, shield, slash and
 * shadow on canvases of their own. For a body, poseOf gives the numbers that depend on time and
 * shapeOf those that depend on the view; drawBody combines them into joint positions, paints limbs
 * and torso around these, and returns the joints with the canvas so that the separate pieces can
 * be attached. Nothing is kept between calls. Drawing order decides what covers what, and outlines
 * are added after the shapes.
 */
#include "tools/sample_art/figure.h"

#include <algorithm>

#include "tools/sample_art/palette.h"

namespace varnol::sample_art {

namespace {

constexpr float C = kBodyCentreX;

// What a phase changes, independent of the view. Every upper-body coordinate adds bob, so that
// torso, shoulders and neck sink together while the feet stay on the ground.
struct PoseNumbers {
    int bob;           // the upper body sinks this many pixels
    float stride;      // walking: -1 to 1, which leg is ahead
    int attackStep;    // 0 raise, 1 swing, 2 follow through, 3 recover; -1 not attacking
};

// phase has to be in 0 to phaseCount(motion) - 1, because it indexes the four-entry tables
// directly. Standing uses the phase itself as bob, which gives a breath of one pixel.
PoseNumbers poseOf(Motion motion, int phase) {
    switch (motion) {
        case Motion::stand: return {phase, 0.0f, -1};
        case Motion::walk: {
            const float strides[] = {1.0f, 0.0f, -1.0f, 0.0f};
            // The body is low in phases 0 and 2, where the stride is widest, and high in 1 and 3,
            // where the legs pass each other.
            return {phase % 2 == 0 ? 1 : 0, strides[phase], -1};
        }
        case Motion::attack: {
            const int bobs[] = {0, 1, 1, 0};
            return {bobs[phase], 0.0f, phase};
        }
    }
    return {0, 0.0f, -1};
}

// What a view changes, independent of the phase. The offsets are in canvas pixels, negative to the
// left.
struct ViewShape {
    float halfTorso;
    float weaponShoulder;  // x offsets from the centre
    float shieldShoulder;
    int forward;
    bool weaponArmFar;  // drawn before the torso unless attacking
    bool shieldArmFar;
};

// The back view is the front view with its shoulder offsets negated, and the only one that swings
// to the right. In the left view the shoulders almost coincide, so the far flag decides which arm
// the torso hides.
ViewShape shapeOf(View view) {
    switch (view) {
        case View::front: return {8.0f, -9.5f, 9.5f, -1, false, false};
        case View::frontLeft: return {7.0f, -7.5f, 6.5f, -1, false, true};
        case View::left: return {5.0f, -1.0f, 1.0f, -1, false, true};
        case View::backLeft: return {7.0f, 6.5f, -7.5f, -1, true, false};
        case View::back: return {8.0f, 9.5f, -9.5f, 1, false, false};
    }
    return {8.0f, -9.5f, 9.5f, -1, false, false};
}

void drawLeg(IndexedCanvas& c, Point hip, Point foot, float toe, uint8_t leg) {
    // The leg stops two pixels above the foot point, and the boot, drawn afterwards, covers its
    // end. toe pushes the boot towards the side the figure faces.
    c.line(hip, {foot.x, foot.y - 2.0f}, 5.0f, leg);
    c.fillEllipse(foot.x + toe, foot.y - 1.6f, 3.6f, 2.2f, kBoots);
}

void drawLegs(IndexedCanvas& c, View view, const PoseNumbers& pose, bool male) {
    const uint8_t leg = male ? kTrousers : kSkinShade;
    // Only the hips follow bob; the feet are placed from kGroundY, so the legs shorten as the body
    // sinks.
    const float hipY = 44.0f + static_cast<float>(pose.bob);
    const float s = pose.stride;
    if (view == View::left) {
        const float toe = -1.2f;
        // Both legs share one hip. Stride 1 puts the feet at C - 7 and C + 7, stride 0 puts both
        // at C, where the second leg covers the first.
        drawLeg(c, {C, hipY}, {C - 7.0f * s, kGroundY}, toe, leg);
        drawLeg(c, {C, hipY}, {C + 7.0f * s, kGroundY}, toe, leg);
        return;
    }
    if (view == View::frontLeft || view == View::backLeft) {
        const float toe = view == View::frontLeft ? -0.8f : 0.0f;
        // The leg drawn first is the farther one and stands half a pixel higher. Stride 1 brings
        // the feet to C + 1 and C, stride -1 parts them to C + 7 and C - 6.
        drawLeg(c, {C + 3.0f, hipY}, {C + 4.0f - 3.0f * s, kGroundY - 0.5f}, toe, leg);
        drawLeg(c, {C - 3.0f, hipY}, {C - 3.0f + 3.0f * s, kGroundY}, toe, leg);
        return;
    }
    // Front and back: a step lifts one foot.
    drawLeg(c, {C - 3.5f, hipY}, {C - 4.0f, kGroundY - 2.0f * std::max(0.0f, s)}, 0.0f, leg);
    drawLeg(c, {C + 3.5f, hipY}, {C + 4.0f, kGroundY - 2.0f * std::max(0.0f, -s)}, 0.0f, leg);
}

void drawTorso(IndexedCanvas& c, View view, const PoseNumbers& pose, bool male) {
    const ViewShape shape = shapeOf(view);
    const uint8_t cloth = male ? kTunic : kDress;
    const uint8_t shade = male ? kTunicDark : kDressDark;
    const float top = 27.0f + static_cast<float>(pose.bob);
    const float waist = 40.0f + static_cast<float>(pose.bob);
    // Both hems lie below the hips at 44, so the torso, drawn after the legs, hides where they
    // begin.
    const float hem = (male ? 47.0f : 52.0f) + static_cast<float>(pose.bob);
    const float flare = male ? 1.5f : 5.0f;
    const float ht = shape.halfTorso;

    // The stub covers rows 23 to 28 before bob, around the neck joint at 24 that drawBody reports,
    // so there is skin behind the place where a head is attached.
    c.fillRect(C - 2.0f, top - 4.0f, C + 2.0f, top + 1.0f, kSkinShade);  // neck
    c.fillEllipse(C, top + 3.0f, ht + 1.0f, 4.0f, cloth);
    c.fillPolygon({{C - ht - 1.0f, top + 3.0f}, {C + ht + 1.0f, top + 3.0f}, {C + ht + flare, hem},
                   {C - ht - flare, hem}},
                  cloth);
    // Shade on the side away from the light (the right).
    c.fillPolygon({{C + ht * 0.45f, top + 3.0f}, {C + ht + 1.0f, top + 3.0f}, {C + ht + flare, hem},
                   {C + ht * 0.45f + flare * 0.6f, hem}},
                  shade);
    c.fillRect(C - ht - 1.2f, waist, C + ht + 1.2f, waist + 2.0f, kBelt);
    if (view == View::front || view == View::frontLeft) {
        const float buckle = view == View::front ? C : C - 2.5f;
        c.fillRect(buckle - 1.5f, waist - 0.5f, buckle + 1.5f, waist + 2.5f, kGold);
    }
    if (!male && (view == View::front || view == View::frontLeft)) {
        c.fillEllipse(C - (view == View::front ? 0.0f : 2.0f), top + 1.0f, 3.0f, 1.5f, kWhite);  // collar
    }
}

void drawArm(IndexedCanvas& c, Point shoulder, Point hand, uint8_t sleeve) {
    c.line(shoulder, hand, 4.6f, sleeve);
    c.fillEllipse(hand.x, hand.y, 2.5f, 2.5f, kSkin);
}

}  // namespace

// Folds directions 0 to 7 onto the five views, for example 6 to 8 - 6 = 2, the left view. The cast
// relies on the order of View. The result alone does not tell left from right; callers also need
// isMirroredDirection.
View viewOf(int direction) {
    const int folded = direction <= 4 ? direction : 8 - direction;
    return static_cast<View>(folded);
}

// Direction 4 is the back view and has its own drawing, so mirroring starts at 5.
bool isMirroredDirection(int direction) { return direction > 4; }

// Has to agree with the four-entry tables in poseOf and drawBody, which are indexed by phase.
int phaseCount(Motion motion) { return motion == Motion::stand ? 2 : 4; }

// Computes all joints first and then draws the arms from those same points, so the returned hands
// match the painted ones. The phase has the limits described at poseOf.
BodyFrame drawBody(View view, Motion motion, int phase, bool male) {
    const PoseNumbers pose = poseOf(motion, phase);
    const ViewShape shape = shapeOf(view);
    BodyFrame frame;
    const float shoulderY = 29.0f + static_cast<float>(pose.bob);
    frame.neck = {C, 24.0f + static_cast<float>(pose.bob)};
    frame.forward = shape.forward;
    frame.weaponShoulder = {C + shape.weaponShoulder, shoulderY};
    const Point shieldShoulder{C + shape.shieldShoulder, shoulderY};

    // Arms swing against the legs.
    const float swing = view == View::left ? 4.0f * pose.stride : 2.0f * pose.stride;
    // In the left view the hands move in opposite directions: stride 1 shifts the shield hand 4
    // pixels right and the weapon hand 4 left. In the other views both shift the same way, 2
    // pixels left.
    frame.shieldHand = {shieldShoulder.x + swing * (view == View::left ? 1.0f : -1.0f), shoulderY + 13.0f};
    // The attack tables below are written for a swing to the left. This factor is 1 for those
    // views and -1 for the back view, where it flips x offsets and angles but not heights.
    const float back = static_cast<float>(-shape.forward);  // the side away from the swing
    if (pose.attackStep < 0) {
        frame.weaponHand = {frame.weaponShoulder.x - swing, shoulderY + 13.0f};
        frame.swordAngle = static_cast<int>(back * -20.0f);
    } else {
        const Point offsets[] = {{2.0f, -13.0f}, {-11.0f, -3.0f}, {-9.0f, 7.0f}, {-4.0f, 12.0f}};
        const int angles[] = {40, -90, -135, -45};
        // For the front view at step 1 the shoulder is at (15, 30), so the hand goes to (4, 27)
        // and the sword to -90, pointing left. From the back the shoulder is at 34, the hand at 45
        // and the angle 90.
        const Point offset = offsets[pose.attackStep];
        frame.weaponHand = {frame.weaponShoulder.x + offset.x * back, shoulderY + offset.y};
        frame.swordAngle = static_cast<int>(back * static_cast<float>(angles[pose.attackStep]));
    }

    // A reference, so the drawing goes straight into the frame that is returned.
    IndexedCanvas& c = frame.canvas;
    const uint8_t sleeve = male ? kTunic : kDress;
    const uint8_t farSleeve = male ? kTunicDark : kDressDark;
    // While attacking, the weapon arm comes in front of the torso even in the view that normally
    // hides it, and takes the lighter sleeve colour with it.
    const bool weaponFar = shape.weaponArmFar && pose.attackStep < 0;
    // From here the order is far arms, legs, torso, near arms. The legs have to come before the
    // torso, whose hem covers their tops.
    if (shape.shieldArmFar) drawArm(c, shieldShoulder, frame.shieldHand, farSleeve);
    if (weaponFar) drawArm(c, frame.weaponShoulder, frame.weaponHand, farSleeve);
    drawLegs(c, view, pose, male);
    drawTorso(c, view, pose, male);
    if (!shape.shieldArmFar) drawArm(c, shieldShoulder, frame.shieldHand, sleeve);
    if (!weaponFar) drawArm(c, frame.weaponShoulder, frame.weaponHand, sleeve);
    c.outline(kInk);
    return frame;
}

IndexedCanvas drawHead(View view, int number, bool male) {
    IndexedCanvas c(kHeadWidth, kHeadHeight);
    const float x = 15.5f;
    const float y = 22.0f;  // the face's centre; the neck is below it
    // Numbers other than 1 get dark hair, but the spikes and the bun further down are tied to
    // number 2.
    const uint8_t hair = number == 1 ? kHairBrown : kHairDark;
    const uint8_t hairLight = number == 1 ? kHairBrownLight : kHairDarkLight;
    const bool backView = view == View::back || view == View::backLeft;

    if (!male) {  // long hair falls behind the face
        // From the side the long hair hangs only from x - 3 backwards, which keeps it out from
        // under the chin.
        const float left = view == View::left ? x - 3.0f : x - 12.5f;
        c.fillEllipse(x, y - 2.0f, 12.5f, 12.0f, hair);
        c.fillRect(left, y - 2.0f, x + 12.5f, y + 12.0f, hair);
    }
    // The neck is drawn after the long hair and before the face, and ends at kHeadNeck.y, the
    // point where the head joins the body.
    c.fillRect(x - 2.5f, y + 8.0f, x + 2.5f, kHeadNeck.y, kSkinShade);
    // The face is painted for the back views as well; their hair ellipse then covers nearly all of
    // it.
    c.fillEllipse(x, y, 11.0f, 11.0f, kSkin);

    switch (view) {
        case View::front:
            c.fillEllipse(x, y - 5.5f, 12.0f, 7.0f, hair);
            c.fillRect(x - 5.5f, y + 1.0f, x - 3.5f, y + 4.0f, kEye);
            c.fillRect(x + 3.5f, y + 1.0f, x + 5.5f, y + 4.0f, kEye);
            c.fillEllipse(x - 7.0f, y + 5.0f, 1.6f, 1.0f, kCheek);
            c.fillEllipse(x + 7.0f, y + 5.0f, 1.6f, 1.0f, kCheek);
            c.fillRect(x - 1.5f, y + 7.0f, x + 1.5f, y + 8.0f, kSkinShade);
            break;
        case View::frontLeft:
            c.fillEllipse(x + 1.5f, y - 5.5f, 12.0f, 7.5f, hair);
            // The eyes' midpoint moves from x in the front view to x - 4 here, and the side view
            // has one eye at x - 8.
            c.fillRect(x - 8.5f, y + 1.0f, x - 6.5f, y + 4.0f, kEye);
            c.fillRect(x - 1.5f, y + 1.0f, x + 0.5f, y + 4.0f, kEye);
            c.fillEllipse(x + 7.5f, y + 2.5f, 2.0f, 2.5f, kSkinShade);  // ear
            c.fillRect(x - 5.0f, y + 7.0f, x - 2.0f, y + 8.0f, kSkinShade);
            break;
        case View::left:
            c.fillEllipse(x + 4.5f, y - 3.0f, 9.5f, 10.0f, hair);
            c.fillEllipse(x - 2.0f, y - 7.0f, 9.0f, 4.5f, hair);
            c.fillRect(x - 9.0f, y + 1.0f, x - 7.0f, y + 4.0f, kEye);
            c.fillEllipse(x - 11.0f, y + 3.5f, 1.6f, 1.6f, kSkin);  // nose
            c.fillEllipse(x + 1.5f, y + 2.5f, 2.0f, 2.5f, kSkinShade);
            break;
        case View::backLeft:
            c.fillEllipse(x + 2.0f, y - 0.5f, 11.0f, 11.5f, hair);
            c.fillEllipse(x - 7.5f, y + 3.0f, 1.8f, 2.4f, kSkinShade);
            break;
        case View::back:
            c.fillEllipse(x, y - 0.5f, 11.5f, 11.5f, hair);
            break;
    }
    // A lighter streak across the hair.
    c.fillEllipse(x + (backView ? 0.0f : 2.0f), y - 9.0f, 5.0f, 1.4f, hairLight);
    if (number == 2 && male) {  // spikes
        for (float dx : {-8.0f, -3.0f, 2.0f, 7.0f}) {
            c.fillPolygon({{x + dx - 2.5f, y - 8.0f}, {x + dx + 2.5f, y - 8.0f}, {x + dx + 0.5f, y - 15.0f}}, hair);
        }
    }
    if (number == 2 && !male) c.fillEllipse(x + (view == View::left ? 3.0f : 0.0f), y - 12.5f, 5.0f, 4.0f, hair);
    if (!male && !backView) {  // the fringe keeps the forehead covered
        c.fillEllipse(x - (view == View::front ? 0.0f : 3.0f), y - 6.0f, 9.0f, 3.0f, hair);
    }
    c.outline(kInk);
    return c;
}

IndexedCanvas drawHat(View view, bool male) {
    IndexedCanvas c(kHatWidth, kHatHeight);
    const float x = kHatBrim.x;
    // The tip moves to the right, which is backwards because the turned views face left. Front and
    // back stay upright.
    const float lean = view == View::left ? 3.0f : view == View::frontLeft || view == View::backLeft ? 1.5f : 0.0f;
    c.fillPolygon({{x - 10.0f, 21.0f}, {x + 10.0f, 21.0f}, {x + 2.0f + lean, 3.0f}, {x - 1.0f + lean, 2.0f}}, kHat);
    c.fillPolygon({{x + 3.0f, 21.0f}, {x + 10.0f, 21.0f}, {x + 2.0f + lean, 3.0f}}, kHatDark);
    c.fillEllipse(x, 21.0f, 12.5f, 2.6f, kHatDark);
    c.fillRect(x - 9.0f, 16.5f, x + 9.0f, 19.5f, male ? kGold : kDress);
    if (view != View::back && view != View::backLeft) {
        // The star slides towards the facing side with the turn, by 2.5 and then 5 pixels, and is
        // left out where the hat is seen from behind.
        const float shift = view == View::front ? 0.0f : view == View::frontLeft ? -2.5f : -5.0f;
        c.star(x + shift, 10.5f, 4.8f, 2.0f, kStar);
    }
    c.outline(kInk);
    return c;
}

// The drawing ends near row 37 of 61. The empty rows below keep the grip, rows 28 to 34, at the
// middle of the frame, so that a rotated sword turns in the hand; trimming the canvas would move
// the pivot.
IndexedCanvas drawSword() {
    IndexedCanvas c(kSwordWidth, kSwordHeight);
    c.fillPolygon({{3.0f, 5.0f}, {7.0f, 5.0f}, {5.0f, 0.5f}}, kMetal);
    c.fillRect(3.0f, 4.5f, 7.0f, 26.0f, kMetal);
    c.fillRect(5.0f, 5.0f, 7.0f, 26.0f, kMetalDark);
    c.fillRect(0.0f, 26.0f, 9.0f, 28.0f, kGold);
    c.fillRect(4.0f, 28.0f, 6.0f, 34.0f, kWood);
    c.fillEllipse(5.0f, 35.0f, 1.8f, 1.8f, kGold);
    c.outline(kInk);
    return c;
}

IndexedCanvas drawShield(View view) {
    IndexedCanvas c(kShieldWidth, kShieldHeight);
    const float x = 10.5f;
    const float y = 11.5f;
    switch (view) {
        case View::front:
        case View::frontLeft:
        case View::left: {
            // Seen from the side the face narrows; the left view is mirrored
            // for the right, where the shield is in front of the body.
            const float rx = view == View::front ? 9.5f : view == View::frontLeft ? 6.0f : 3.6f;
            c.fillEllipse(x, y, rx, 10.5f, kGold);
            // Both radii are 1.8 smaller than those of the gold ellipse, which leaves a rim of
            // even width.
            c.fillEllipse(x, y, rx - 1.8f, 8.7f, kShieldFace);
            c.fillRect(x - 0.9f, y - 8.0f, x + 0.9f, y + 8.0f, kGold);
            // The crossbar is dropped in the side view, where rx is 3.6 and the bar would be
            // barely wider than the upright one.
            if (rx > 5.0f) c.fillRect(x - rx + 2.0f, y - 0.9f, x + rx - 2.0f, y + 0.9f, kGold);
            c.fillEllipse(x, y, 2.2f, 2.2f, kGold);
            break;
        }
        case View::backLeft:
        case View::back: {
            const float rx = view == View::back ? 9.5f : 6.0f;
            c.fillEllipse(x, y, rx, 10.5f, kWood);
            // The grooves between the planks: rx 9.5 gives five, from -6.5 to 7.5, and rx 6 gives
            // three, at -3, 0.5 and 4.
            for (float dx = -rx + 3.0f; dx < rx - 1.0f; dx += 3.5f) c.fillRect(x + dx, y - 9.0f, x + dx + 0.8f, y + 9.0f, kWoodDark);
            c.fillRect(x - 1.5f, y - 3.0f, x + 1.5f, y + 3.0f, kBoots);  // the strap
            break;
        }
    }
    c.outline(kInk);
    return c;
}

RgbaCanvas drawSlash() {
    RgbaCanvas c(kSlashSize, kSlashSize);
    const float centre = static_cast<float>(kSlashSize) / 2.0f;
    // The angles 40 and -135 are the sword's angles at the raise and the follow through in
    // drawBody, so a change to that table needs one here too. The outer radius of 33 fits within
    // the half size of 35.5.
    c.arc(centre, centre, 13.0f, 33.0f, 40.0f, -135.0f, {226, 242, 255, 230});
    return c;
}

// Left without an ink outline, like the glow, so that the layer's tint colours it evenly.
IndexedCanvas drawShadow() {
    IndexedCanvas c(kShadowWidth, kShadowHeight);
    c.fillEllipse(kShadowWidth / 2.0f, kShadowHeight / 2.0f, kShadowWidth / 2.0f - 0.5f, 4.0f, kWhite);
    return c;
}

}  // namespace varnol::sample_art
