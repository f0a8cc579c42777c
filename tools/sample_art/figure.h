// The sample player character drawn from simple shapes: body poses for five
// views (the other three directions are their mirror images), heads, a hat,
// a sword with its slash trail and a round shield.
#pragma once

#include "tools/sample_art/canvas.h"

namespace varnol::sample_art {

// The five drawn views; directions 5, 6 and 7 mirror 3, 2 and 1.
enum class View { front, frontLeft, left, backLeft, back };

View viewOf(int direction);
bool isMirroredDirection(int direction);

enum class Motion { stand, walk, attack };
constexpr Motion kMotions[] = {Motion::stand, Motion::walk, Motion::attack};
int phaseCount(Motion motion);

// Canvas sizes (odd widths, so that mirrored layers are exact mirror images).
constexpr int kBodyWidth = 49;
constexpr int kBodyHeight = 66;
constexpr float kBodyCentreX = 24.5f;
constexpr float kGroundY = 63.0f;  // where the feet stand
constexpr int kHeadWidth = 31;
constexpr int kHeadHeight = 37;
constexpr Point kHeadNeck{15.5f, 34.0f};
constexpr int kHatWidth = 27;
constexpr int kHatHeight = 27;
constexpr Point kHatBrim{13.5f, 22.0f};  // the middle of the brim's lower edge
constexpr int kSwordWidth = 9;
constexpr int kSwordHeight = 61;
constexpr Point kSwordGrip{5.0f, 31.0f};  // the frame's centre: rotations turn about it
constexpr int kShieldWidth = 21;
constexpr int kShieldHeight = 23;
constexpr int kSlashSize = 71;
constexpr int kShadowWidth = 29;
constexpr int kShadowHeight = 9;

// One body frame and where its joints are, in canvas pixels.
struct BodyFrame {
    IndexedCanvas canvas{kBodyWidth, kBodyHeight};
    Point neck{};
    Point weaponShoulder{};
    Point weaponHand{};
    Point shieldHand{};
    int swordAngle = 0;  // degrees clockwise from straight up
    int forward = -1;    // the side the sword swings to: -1 left, +1 right
};

BodyFrame drawBody(View view, Motion motion, int phase, bool male);
// Heads 1 and 2 of either sex.
IndexedCanvas drawHead(View view, int number, bool male);
IndexedCanvas drawHat(View view, bool male);
IndexedCanvas drawSword();
IndexedCanvas drawShield(View view);
// The sword's trail for a swing to the left, centred on the shoulder.
RgbaCanvas drawSlash();
// A white ellipse: tinted dark and translucent by its layers.
IndexedCanvas drawShadow();

}  // namespace varnol::sample_art
