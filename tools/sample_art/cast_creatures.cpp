/*
 * Builds the animation specs for the creature, its starred variant and the guide, and appends them
 * to the caller's list, encoded along with the drawings they use. A pose table holds the numbers
 * of each creature phase, creatureFrame turns one pose into layers, and creatureAct runs it over
 * two motions and eight directions; guideAct places its layers directly. Layers name drawings by
 * index, so the order in which addCreatures collects canvases has to agree with the frame
 * constants and with the order of View. Positions are relative to the ground point (0, 0), with
 * negative y upwards.
 */
#include "tools/sample_art/act_building.h"
#include "tools/sample_art/cast.h"
#include "tools/sample_art/creatures.h"

namespace varnol::sample_art {

namespace {

constexpr Rgba kShadowTint{0, 0, 0, 80};

// The creature's frames: five views, then the star, then the shadow.
constexpr int kStarFrame = 5;
constexpr int kShadowFrame = 6;

// The scales stretch the body, and yScale also moves the star so that it stays on the crown.
// height lifts body and star and shrinks the shadow.
struct CreaturePose {
    float xScale;
    float yScale;
    float height;    // above the ground
    int starTurn;    // the star wobbles, degrees
};

// Motion 0 breathes (squashed through its scales), motion 1 hops.
const std::vector<CreaturePose> kIdle = {{1.0f, 1.0f, 0, 0}, {1.08f, 0.92f, 0, 12}, {1.0f, 1.0f, 0, 0}};
// The second phase is the first one off the ground, and creatureAct ties the sound to that index;
// a phase inserted before it would shift the sound.
const std::vector<CreaturePose> kHop = {
    {1.1f, 0.9f, 0, -10}, {0.95f, 1.05f, 7, 0}, {1.0f, 1.0f, 11, 15}, {1.0f, 1.0f, 4, 5}};

// Version 0x205 layers record the size of the frame they were made for.
ActLayerSpec sized(ActLayerSpec layer, int width, int height) {
    layer.width = width;
    layer.height = height;
    return layer;
}

ActFrameSpec creatureFrame(View view, const CreaturePose& pose, bool withStar) {
    ActFrameSpec frame;
    // The shadow shrinks as the body rises: height 11 gives 1 - 11 / 25 = 0.56. Heights have to
    // stay below 25, where the scale would reach zero.
    const float shadowScale = 1.0f - pose.height / 25.0f;
    ActLayerSpec shadow = layerAt(kShadowFrame, placePoint(kShadowWidth, kShadowHeight, kShadowWidth / 2.0f,
                                                           kShadowHeight / 2.0f, 0.0f, 0.0f));
    shadow.xScale = shadow.yScale = shadowScale;
    shadow.colour = kShadowTint;
    // The View value doubles as the frame index. The scales go into the placement too, so that a
    // squashed body keeps its bottom on the ground instead of shrinking about its middle.
    ActLayerSpec body = layerAt(static_cast<int>(view),
                                placePoint(kCreatureWidth, kCreatureHeight, kCreatureWidth / 2.0f, kCreatureBottom,
                                           0.0f, -pose.height, pose.xScale, pose.yScale));
    body.xScale = pose.xScale;
    body.yScale = pose.yScale;
    frame.layers = {sized(shadow, kShadowWidth, kShadowHeight), sized(body, kCreatureWidth, kCreatureHeight)};
    if (withStar) {
        // On the crown, a little towards the back as it turns away.
        const float back = view == View::front || view == View::back ? 0.0f : 4.0f;
        // The body is 23 pixels tall before scaling. In the squashed idle pose this gives -23 *
        // 0.92 - 3 = -24.16, at the peak of the hop -11 - 23 - 3 = -37.
        const float top = -pose.height - (kCreatureBottom - kCreatureTop) * pose.yScale - 3.0f;
        ActLayerSpec star = layerAt(kStarFrame, {rounded(back), rounded(top)});
        star.rotation = pose.starTurn;
        frame.layers.push_back(sized(star, kStarSize, kStarSize));
    }
    return frame;
}

// Actions are stored as motion * 8 + direction, so action 8 is the hop in direction 0. The loops
// have to keep this nesting.
ActSpec creatureAct(bool withStar) {
    ActSpec act;
    act.version = 0x205;
    act.events = {"sample_hop.wav"};
    const std::vector<CreaturePose>* motions[] = {&kIdle, &kHop};
    const float delays[] = {10.0f, 6.0f};  // 250 and 150 ms in this version
    for (int motion = 0; motion < 2; ++motion) {
        for (int direction = 0; direction < 8; ++direction) {
            ActActionSpec action;
            action.delay = delays[motion];
            for (size_t phase = 0; phase < motions[motion]->size(); ++phase) {
                ActFrameSpec frame = creatureFrame(viewOf(direction), (*motions[motion])[phase], withStar);
                // The event is an index into act.events, set on the single phase where the hop
                // leaves the ground.
                if (motion == 1 && phase == 1) frame.event = 0;
                // Mirroring waits until the frame is complete, so that the star's sideways offset
                // flips together with the body.
                if (isMirroredDirection(direction)) mirrorFrame(frame);
                action.frames.push_back(frame);
            }
            act.actions.push_back(action);
        }
    }
    return act;
}

// The guide has two actions: facing the viewer, and facing down-left.
ActSpec guideAct() {
    constexpr int kGlowFrame = 2;
    constexpr int kGuideShadowFrame = 3;
    ActSpec act;
    act.version = 0x203;
    const Rgba glows[] = {{255, 214, 120, 120}, {255, 240, 176, 190}};
    for (int view = 0; view < 2; ++view) {
        ActActionSpec action;
        action.delay = 5.0f;
        for (int phase = 0; phase < 2; ++phase) {
            ActFrameSpec frame;
            ActLayerSpec shadow = layerAt(kGuideShadowFrame, placePoint(kShadowWidth, kShadowHeight,
                                                                        kShadowWidth / 2.0f,
                                                                        kShadowHeight / 2.0f, 0.0f, 0.0f));
            shadow.colour = kShadowTint;
            // The second phase lifts the guide by one pixel while the shadow stays put. The loop's
            // view is both the frame index and the action's position.
            const ActLayerSpec guide =
                layerAt(view, placePoint(kGuideWidth, kGuideHeight, kGuideWidth / 2.0f, kGuideGround, 0.0f,
                                         static_cast<float>(-phase)));
            // Asks where the lantern's canvas point ends up under the guide's layer, so that the
            // glow follows the one-pixel lift.
            const Point lantern = landing(kGuideWidth, kGuideHeight, guide, kGuideLantern);
            ActLayerSpec glow = layerAt(kGlowFrame, placePoint(kGlowSize, kGlowSize, kGlowSize / 2.0f,
                                                               kGlowSize / 2.0f, lantern.x, lantern.y));
            glow.colour = glows[phase];
            frame.layers = {shadow, guide, glow};
            action.frames.push_back(frame);
        }
        act.actions.push_back(action);
    }
    return act;
}

}  // namespace

void addCreatures(std::vector<SampleFile>& files) {
    // Frames 0 to 4 are the views in enum order, then come kStarFrame and kShadowFrame; a canvas
    // inserted earlier would shift those indices.
    std::vector<IndexedCanvas> creature;
    for (int v = 0; v < 5; ++v) creature.push_back(drawCreature(static_cast<View>(v)));
    creature.push_back(drawStar());
    creature.push_back(drawShadow());
    const Palette palette = samplePalette();
    // The plain creature's SPR also holds the star that only the variant's
    // ACT uses; the variant has no SPR of its own.
    files.push_back({"data\\sprite\\몬스터\\petit.act", encodeAct(creatureAct(false))});
    files.push_back({"data\\sprite\\몬스터\\petit.spr", encodeSpr(creature, {}, palette)});
    files.push_back({"data\\sprite\\몬스터\\petit_별.act", encodeAct(creatureAct(true))});

    // The order matches guideAct: the two views at 0 and 1, then kGlowFrame and kGuideShadowFrame.
    const std::vector<IndexedCanvas> guide = {drawGuide(View::front), drawGuide(View::frontLeft), drawGlow(),
                                              drawShadow()};
    files.push_back({"data\\sprite\\npc\\안내원.act", encodeAct(guideAct())});
    files.push_back({"data\\sprite\\npc\\안내원.spr", encodeSpr(guide, {}, palette)});
}

}  // namespace varnol::sample_art
