/*
 * Draws the characters of the sample archive and returns them as named files ready to be stored.
 * For each sex the body frames are drawn once and then shared: their pictures fill the body
 * sprite, while their neck, hand and shoulder points decide where the body's anchor, sword, slash
 * and shield go. Every part follows the same path: draw the images, let eightDirections() ask a
 * callback for each frame, then encode an ACT and an SPR under one stem. Layers refer to images by
 * position, so the order in which images are pushed must match the numbers the callbacks use.
 */
#include "tools/sample_art/cast.h"

#include <cmath>
#include <functional>

#include "tools/sample_art/act_building.h"
#include "tools/sample_art/creatures.h"
#include "tools/sample_art/figure.h"
#include "tools/sample_art/palette.h"

namespace varnol::sample_art {

namespace {

constexpr int kDirections = 8;
constexpr Rgba kShadowTint{0, 0, 0, 90};
constexpr int kSampleRate = 22050;

// An ACT of the three motions in eight directions; makeFrame gives the frame
// of a motion, phase and drawn view, facing left or towards the viewer.
ActSpec eightDirections(uint16_t version, const std::function<ActFrameSpec(Motion, int, View)>& makeFrame,
                        bool allPhases) {
    ActSpec act;
    act.version = version;
    // Indexed by the value of Motion, so a new motion needs its own entry here.
    const float delays[] = {3.0f, 1.5f, 1.2f};
    for (Motion motion : kMotions) {
        // Directions run inside motions, so an action's number is the motion's place in kMotions
        // times 8 plus the direction: the second motion in direction 3 is action 11.
        for (int direction = 0; direction < kDirections; ++direction) {
            ActActionSpec action;
            action.delay = delays[static_cast<int>(motion)];
            // Parts that look the same in every phase, such as heads and hats, pass false and get
            // a single frame per action.
            const int phases = allPhases ? phaseCount(motion) : 1;
            for (int phase = 0; phase < phases; ++phase) {
                // The callback works in the drawn view only and never learns the direction.
                // Mirroring comes afterwards and turns positions, rotation and anchor together, so
                // a callback must not mirror for the direction itself.
                ActFrameSpec frame = makeFrame(motion, phase, viewOf(direction));
                if (isMirroredDirection(direction)) mirrorFrame(frame);
                action.frames.push_back(frame);
            }
            act.actions.push_back(action);
        }
    }
    return act;
}

// Image lists with one picture per view are filled by counting from 0 to 4 and looked up by the
// value of View, so those values must stay consecutive from 0.
constexpr int kViews = 5;

// The place of a frame in bodyFrames() and in the body sprite: ten per view, with standing at 0,
// walking from 2 and attacking from 6. View 1, attack, phase 2 gives 10 + 2 + 4 + 2 = 18. The
// offsets hold only while standing has two phases, walking and attacking have four each, and
// kMotions lists them in that order; a change to either must be made here too.
int bodyFrameNumber(View view, Motion motion, int phase) {
    int number = static_cast<int>(view) * 10;
    if (motion != Motion::stand) number += 2;
    if (motion == Motion::attack) number += 4;
    return number + phase;
}

// Every body frame of one sex, in bodyFrameNumber order.
std::vector<BodyFrame> bodyFrames(bool male) {
    std::vector<BodyFrame> frames;
    for (int v = 0; v < kViews; ++v) {
        for (Motion motion : kMotions) {
            for (int phase = 0; phase < phaseCount(motion); ++phase) {
                frames.push_back(drawBody(static_cast<View>(v), motion, phase, male));
            }
        }
    }
    return frames;
}

// The body layer puts the feet on the origin.
ActLayerSpec bodyLayer(View view, Motion motion, int phase) {
    return layerAt(bodyFrameNumber(view, motion, phase),
                   placePoint(kBodyWidth, kBodyHeight, kBodyCentreX, kGroundY, 0.0f, 0.0f));
}

// Turns a point on the body canvas into ACT coordinates, so that other parts can be placed on it.
// The result is for the unmirrored frame and keeps its fractions; callers that need whole pixels
// round it.
Point bodyPoint(View view, Motion motion, int phase, Point p) {
    return landing(kBodyWidth, kBodyHeight, bodyLayer(view, motion, phase), p);
}

struct Sex {
    bool male;
    const char* word;  // 남 or 여, in UTF-8
};
constexpr Sex kSexes[] = {{true, "남"}, {false, "여"}};

void addBody(std::vector<SampleFile>& files, const Sex& sex, const std::vector<BodyFrame>& frames) {
    std::vector<IndexedCanvas> images;
    for (const BodyFrame& frame : frames) images.push_back(frame.canvas);
    // The shadow goes behind the last body picture, which leaves the numbers from
    // bodyFrameNumber() valid for the bodies.
    const int shadow = static_cast<int>(images.size());
    images.push_back(drawShadow());

    const ActSpec act = eightDirections(
        0x204,
        [&](Motion motion, int phase, View view) {
            const BodyFrame& body = frames[bodyFrameNumber(view, motion, phase)];
            ActFrameSpec frame;
            ActLayerSpec under = layerAt(shadow, placePoint(kShadowWidth, kShadowHeight, kShadowWidth / 2.0f,
                                                            kShadowHeight / 2.0f, 0.0f, 0.0f));
            under.colour = kShadowTint;
            // The shadow is listed first so that the body lies over it.
            frame.layers = {under, bodyLayer(view, motion, phase)};
            const Point neck = bodyPoint(view, motion, phase, body.neck);
            frame.hasAnchor = true;
            frame.anchorX = rounded(neck.x);
            frame.anchorY = rounded(neck.y);
            // Steps sound on walking phases 0 and 2, the swing on attack phase 1. The event is a
            // position in the list of sound names set below: 0 is the step, 1 the swing.
            if ((motion == Motion::walk && phase % 2 == 0) || (motion == Motion::attack && phase == 1)) {
                frame.event = motion == Motion::walk ? 0 : 1;
            }
            return frame;
        },
        true);
    ActSpec withSounds = act;
    // The names carry no folder; sampleCast() stores the matching files under data\wav, and both
    // places must agree.
    withSounds.events = {"sample_step.wav", "sample_swing.wav"};
    const std::string stem = std::string("data\\sprite\\인간족\\몸통\\") + sex.word + "\\나그네_" + sex.word;
    files.push_back({stem + ".act", encodeAct(withSounds)});
    files.push_back({stem + ".spr", encodeSpr(images, {}, samplePalette())});
}

// Heads and hats hang from the body's anchor (the neck): their own anchor is
// the point that meets it.
constexpr int kHeadAnchorY = -4;
// Passed as a negative y, since y grows downwards.
constexpr float kHatAbove = 19.0f;  // the brim sits this far above the neck

void addHeads(std::vector<SampleFile>& files, const Sex& sex) {
    for (int number = 1; number <= 2; ++number) {
        std::vector<IndexedCanvas> images;
        for (int v = 0; v < kViews; ++v) images.push_back(drawHead(static_cast<View>(v), number, sex.male));
        const ActSpec act = eightDirections(
            0x204,
            [](Motion, int, View view) {
                ActFrameSpec frame;
                // The neck point of the head's canvas is put at (0, -4), the same height as the
                // anchor set below. The two must move together: with a body neck at y = -50, the
                // head's origin comes to -46 and its neck to -50 again.
                frame.layers = {layerAt(static_cast<int>(view),
                                        placePoint(kHeadWidth, kHeadHeight, kHeadNeck.x, kHeadNeck.y, 0.0f,
                                                   static_cast<float>(kHeadAnchorY)))};
                frame.hasAnchor = true;
                frame.anchorY = kHeadAnchorY;
                return frame;
            },
            false);
        const std::string stem = std::string("data\\sprite\\인간족\\머리통\\") + sex.word + "\\" +
                                 std::to_string(number) + "_" + sex.word;
        files.push_back({stem + ".act", encodeAct(act)});
        files.push_back({stem + ".spr", encodeSpr(images, {}, samplePalette())});
    }
}

void addHat(std::vector<SampleFile>& files, const Sex& sex) {
    std::vector<IndexedCanvas> images;
    for (int v = 0; v < kViews; ++v) images.push_back(drawHat(static_cast<View>(v), sex.male));
    const ActSpec act = eightDirections(
        0x204,
        [](Motion, int, View view) {
            // A positive x is towards the back of the head, as the views face left; mirrorFrame()
            // negates it for the other side. Seen from the front the hat stays centred.
            const float back = view == View::left ? 1.5f : view == View::front ? 0.0f : 0.5f;
            ActFrameSpec frame;  // no anchor: the hat's point is its origin
            frame.layers = {layerAt(static_cast<int>(view), placePoint(kHatWidth, kHatHeight, kHatBrim.x,
                                                                       kHatBrim.y, back, -kHatAbove))};
            return frame;
        },
        false);
    const std::string stem = std::string("data\\sprite\\악세사리\\") + sex.word + "\\" + sex.word + "_별모자";
    files.push_back({stem + ".act", encodeAct(act)});
    files.push_back({stem + ".spr", encodeSpr(images, {}, samplePalette())});
}

void addEquipment(std::vector<SampleFile>& files, const Sex& sex, const std::vector<BodyFrame>& frames) {
    const std::string job = "나그네";
    const std::string prefix = job + "_" + sex.word + "_";

    // The sword turns about its grip, held in the hand.
    const ActSpec sword = eightDirections(
        0x204,
        [&](Motion motion, int phase, View view) {
            const BodyFrame& body = frames[bodyFrameNumber(view, motion, phase)];
            const Point hand = bodyPoint(view, motion, phase, body.weaponHand);
            ActFrameSpec frame;
            // One sword picture serves all poses: the hand gives its position and the body frame
            // its angle.
            ActLayerSpec layer = layerAt(0, {rounded(hand.x), rounded(hand.y)});
            layer.rotation = body.swordAngle;
            frame.layers = {layer};
            return frame;
        },
        true);
    const std::string swordStem = "data\\sprite\\인간족\\" + job + "\\" + prefix + "1101";
    files.push_back({swordStem + ".act", encodeAct(sword)});
    files.push_back({swordStem + ".spr", encodeSpr({drawSword()}, {}, samplePalette())});

    // The slash trail shows while the sword swings; other motions have one
    // frame with an empty layer.
    ActSpec slash = eightDirections(
        0x204,
        [&](Motion motion, int phase, View view) {
            ActFrameSpec frame;
            // Standing and walking still get a frame for each phase, holding a layer whose sprite
            // number is -1.
            if (motion != Motion::attack) {
                frame.layers = {layerAt(-1, {0, 0})};
                return frame;
            }
            // Attack phases other than 1 and 2 return a frame without layers. It is still added to
            // the action, which keeps the trail's phases level with those of the body.
            if (phase != 1 && phase != 2) return frame;
            const BodyFrame& body = frames[bodyFrameNumber(view, motion, phase)];
            const Point shoulder = bodyPoint(view, motion, phase, body.weaponShoulder);
            ActLayerSpec layer = layerAt(0, {rounded(shoulder.x), rounded(shoulder.y)});
            // Image 0 is counted in the list of RGBA images here; the palette list of this sprite
            // is empty.
            layer.rgbaFrame = true;
            // Chosen for the drawn view; mirrorFrame() flips it once more in mirrored directions.
            layer.mirror = body.forward > 0;
            if (phase == 2) layer.colour = {255, 255, 255, 110};  // fading
            frame.layers = {layer};
            return frame;
        },
        true);
    const std::string slashStem = "data\\sprite\\인간족\\" + job + "\\" + prefix + "검_검광";
    files.push_back({slashStem + ".act", encodeAct(slash)});
    files.push_back({slashStem + ".spr", encodeSpr({}, {drawSlash()}, samplePalette())});

    std::vector<IndexedCanvas> shields;
    for (int v = 0; v < kViews; ++v) shields.push_back(drawShield(static_cast<View>(v)));
    const ActSpec shield = eightDirections(
        0x204,
        [&](Motion motion, int phase, View view) {
            const BodyFrame& body = frames[bodyFrameNumber(view, motion, phase)];
            const Point hand = bodyPoint(view, motion, phase, body.shieldHand);
            ActFrameSpec frame;
            // The centre of the shield's canvas lands on the hand, whatever the view.
            frame.layers = {layerAt(static_cast<int>(view),
                                    placePoint(kShieldWidth, kShieldHeight, kShieldWidth / 2.0f,
                                               kShieldHeight / 2.0f, hand.x, hand.y))};
            return frame;
        },
        true);
    const std::string shieldStem = "data\\sprite\\방패\\" + job + "\\" + prefix + "둥근방패";
    files.push_back({shieldStem + ".act", encodeAct(shield)});
    files.push_back({shieldStem + ".spr", encodeSpr(shields, {}, samplePalette())});
}

}  // namespace

// Each sex yields 14 files: two for the body, four for the two heads, two for the hat and six for
// the equipment. Names are UTF-8 here, and the caller converts them.
std::vector<SampleFile> sampleCast() {
    std::vector<SampleFile> files;
    for (const Sex& sex : kSexes) {
        // Drawn once and handed to both body and equipment, so that weapons sit on the hands of
        // the very frames that are stored.
        const std::vector<BodyFrame> frames = bodyFrames(sex.male);
        addBody(files, sex, frames);
        addHeads(files, sex);
        addHat(files, sex);
        addEquipment(files, sex, frames);
    }
    addCreatures(files);
    files.push_back({"data\\wav\\sample_step.wav", encodeTone(kSampleRate, 0.07, 170.0, 110.0, 0.5)});
    files.push_back({"data\\wav\\sample_swing.wav", encodeTone(kSampleRate, 0.18, 900.0, 260.0, 0.4)});
    files.push_back({"data\\wav\\sample_hop.wav", encodeTone(kSampleRate, 0.12, 280.0, 720.0, 0.4)});
    return files;
}

}  // namespace varnol::sample_art
