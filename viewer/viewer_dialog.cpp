/*
 * Runs the viewer window: handle passes events to the functions below, which share the one Viewer
 * that runViewerDialog holds. The init event has to come first, as it makes the GL context and
 * fills the lists. A change of kind or sex goes through resetKind, which refills the lists and
 * then calls loadSelection; a new body, head or accessory goes straight to loadSelection. That
 * function loads the sprites and sounds and sets the timer again, whose ticks step the frame and
 * redraw. While scene.ready is false ticks do nothing, and finish releases what was loaded and
 * ends the dialog.
 */
#include "viewer/viewer_dialog.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "gui/dialog.h"
#include "media/sound.h"
#include "names/catalogue.h"
#include "names/window_texts.h"
#include "viewer/character_scene.h"
#include "viewer/sound_table.h"

namespace varnol {

namespace {

using namespace viewer_controls;
using dialog::Window;

constexpr int kEasyModeResult = kEasyMode;  // the end code of the Easy mode button
constexpr size_t kMotionNameLimit = 50;
constexpr int kWheelNotchPixels = 20;  // one notch of the wheel zooms as a drag this long
// Before a reload or a kind change the timer stops and the viewer pauses.
constexpr auto kReloadPause = std::chrono::milliseconds(100);

// The colour chooser's 16 custom colours, kept for the whole run.
std::array<uint32_t, 16> customColours{};

// The state of one run of the dialog. It has to outlive runModal, because the event handler holds
// it by reference.
struct Viewer {
    Viewer(ArchiveSet& archives, const TranslateFunction& translate) : scene(archives, translate) {}

    CharacterScene scene;
    SpriteRenderer renderer;
    // False until initialise has made the context, and again after finish; drawing is skipped
    // then, but the lists, counter and sounds still work.
    bool glReady = false;
    bool soundOn = false;  // sounds play only while auto-advance runs
    SoundTable sounds;
};

enum class Kind { pc, mob, npc };

// PC is also the answer when no kind button is checked.
Kind kindOf(Window& window) {
    if (dialog::isChecked(window, kKindMob)) return Kind::mob;
    if (dialog::isChecked(window, kKindNpc)) return Kind::npc;
    return Kind::pc;
}

bool isMale(Window& window) { return !dialog::isChecked(window, kFemaleButton); }

// The order matters: with ready false first, a tick that still arrives returns before it touches
// sprites about to be released. The sleep blocks the calling thread, and a kind change pauses
// twice, once in resetKind and once in loadSelection.
void pauseForReload(Viewer& viewer, Window& window) {
    viewer.scene.ready = false;
    dialog::killTimer(window, kAnimationTimer);
    std::this_thread::sleep_for(kReloadPause);
}

// The "nothing" entries as the windows show them: first in every list (the
// weapon and shield lists sort, and the leading space sorts first there).
std::string noPartText() { return catalogue::windowText("なし"); }
std::string noWeaponOrShieldText() { return " " + noPartText(); }

// With a first entry, item i of the list is added at position i + 1 and position 0 means
// "nothing"; without one, items start at 0. In the lists that the template sorts, positions need
// not match the NameList, so those are read back by text.
void fillCombo(Window& window, int id, const std::string* first, const NameList& list) {
    dialog::comboClear(window, id);
    if (first != nullptr) dialog::comboAdd(window, id, *first);
    for (const NameItem& item : list.items) dialog::comboAdd(window, id, item.displayName);
    dialog::comboSelect(window, id, 0);
}

// ---- drawing and sounds ----

void setFrameBar(Viewer& viewer, Window& window, int position) {
    // The bar counts from 1 while scene.frame counts from 0, so callers pass frame + 1. The range
    // is set each time because another motion or character can have another frame count.
    dialog::setScrollRange(window, kFrameBar, 1, viewer.scene.frameCount);
    dialog::setScrollPosition(window, kFrameBar, position);
}

// Shows the current frame without advancing it: counter, picture, then sound. Frame 0 of 8 reads "
// 1 /   8". The GL context is current only between the two calls around the drawing, and if it
// cannot be made current the counter and the sound still go on.
void redrawViewer(Viewer& viewer, Window& window) {
    CharacterScene& scene = viewer.scene;
    char counter[32];
    std::snprintf(counter, sizeof counter, "%3d / %3d", scene.frame + 1, scene.frameCount);
    dialog::setText(window, kCounter, counter);
    if (viewer.glReady && dialog::glMakeCurrent(window, kPicture)) {
        renderScene(viewer.renderer, scene);
        dialog::glSwapBuffers(window, kPicture);
        dialog::glReleaseCurrent(window, kPicture);
    }
    if (viewer.soundOn) {
        // A frame without a sound gives null and plays nothing.
        if (const std::vector<uint8_t>* sound = soundForFrame(scene, viewer.sounds)) {
            platform::playSoundFromMemory(sound->data(), sound->size());
        }
    }
}

void clearPicture(Viewer& viewer, Window& window) {
    if (!viewer.glReady || !dialog::glMakeCurrent(window, kPicture)) return;
    viewer.renderer.clearToBackground(viewer.scene.background);
    dialog::glSwapBuffers(window, kPicture);
    dialog::glReleaseCurrent(window, kPicture);
}

// ---- auto-advance ----

void startAutoAdvance(Viewer& viewer, Window& window) {
    // Auto and Stop act as a pair of which one is down. The pushed state of Auto is also the
    // record of whether the animation runs: loadSelection and onCommand read it to decide whether
    // to start the timer again.
    if (dialog::isPushed(window, kStop)) dialog::setPushed(window, kStop, false);
    dialog::setPushed(window, kAuto, true);
    viewer.soundOn = true;
    dialog::setTimer(window, kAnimationTimer, timerInterval(viewer.scene));
}

void stopAutoAdvance(Viewer& viewer, Window& window) {
    if (dialog::isPushed(window, kAuto)) dialog::setPushed(window, kAuto, false);
    // Cleared here so that stepping by hand with the scroll bar is silent.
    viewer.soundOn = false;
    dialog::setPushed(window, kStop, true);
    dialog::killTimer(window, kAnimationTimer);
}

void tick(Viewer& viewer, Window& window) {
    CharacterScene& scene = viewer.scene;
    // The timer can run with nothing loaded, since pressing Auto sets it without looking at ready.
    if (!scene.ready) return;
    ++scene.frame;
    if (scene.frame >= scene.frameCount) scene.frame = 0;
    setFrameBar(viewer, window, scene.frame + 1);
    redrawViewer(viewer, window);
}

// Single steps wrap round and page steps stop at the ends. With 8 frames, a step right from frame
// 7 gives 8 and wraps to 0, a step left from 0 gives -1 and wraps to 7, while a page right from 6
// stops at 7 and a page left from 3 stops at 0.
void scrollFrames(Viewer& viewer, Window& window, dialog::ScrollCode code, int position) {
    CharacterScene& scene = viewer.scene;
    switch (code) {
        case dialog::ScrollCode::lineLeft: --scene.frame; break;
        case dialog::ScrollCode::lineRight: ++scene.frame; break;
        case dialog::ScrollCode::pageLeft:
            scene.frame = scene.frame - 5 < 0 ? 0 : scene.frame - 5;
            break;
        case dialog::ScrollCode::pageRight:
            scene.frame = scene.frame + 5 > scene.frameCount - 1 ? scene.frameCount - 1 : scene.frame + 5;
            break;
        // The bar's positions start at 1, frames at 0.
        case dialog::ScrollCode::thumbTrack: scene.frame = position - 1; break;
        default: return;
    }
    if (scene.frame + 1 > scene.frameCount) scene.frame = 0;
    if (scene.frame < 0) scene.frame = scene.frameCount - 1;
    setFrameBar(viewer, window, scene.frame + 1);
    redrawViewer(viewer, window);
}

// ---- loading ----

void resetEquipmentChoices(Viewer& viewer, Window& window) {
    // The name lists and the two combos are emptied together, so no weapon or shield of the
    // previous body can still be picked.
    viewer.scene.weapons = NameList{};
    viewer.scene.shields = NameList{};
    for (int id : {kWeapon, kShield}) {
        dialog::comboClear(window, id);
        dialog::comboAdd(window, id, noWeaponOrShieldText());
        dialog::comboSelect(window, id, 0);
    }
}

void fillMotions(Viewer& viewer, Window& window, Kind kind) {
    dialog::comboClear(window, kMotion);
    // One entry stands for a whole group of kActionsPerMotion actions. The division drops an
    // incomplete last group, and the minimum of 1 keeps an entry to select when there are fewer
    // actions than one group.
    int motions = viewer.scene.actionCount / kActionsPerMotion;
    if (motions < 1) motions = 1;
    for (int i = 0; i < motions; ++i) {
        char key[32];
        // Monsters and NPCs share the MobActName keys.
        std::snprintf(key, sizeof key, kind == Kind::pc ? "PCActName%d" : "MobActName%d", i);
        dialog::comboAdd(window, kMotion, cutDisplayText(viewer.scene.translate(key), kMotionNameLimit));
    }
    dialog::comboSelect(window, kMotion, 0);
}

JobAndSex currentJobAndSex(Viewer& viewer, Window& window) {
    // Finds the job and sex by the body's shown name, so the body list must already show the body
    // in question.
    return bodyJobAndSex(viewer.scene.lists, dialog::comboText(window, kBody), isMale(window));
}

// Nothing is loaded: the picture shows the background alone, the counter and
// the motions are empty and the timer stays stopped.
void showNothing(Viewer& viewer, Window& window) {
    CharacterScene& scene = viewer.scene;
    // The sprites go before the picture is cleared, and ready is false before the timer stops, so
    // no later tick draws the old character.
    releaseAllSprites(scene);
    resetAnimation(scene);
    scene.ready = false;
    viewer.sounds = SoundTable{};
    dialog::killTimer(window, kAnimationTimer);
    dialog::comboClear(window, kMotion);
    dialog::setText(window, kCounter, "");
    clearPicture(viewer, window);
}

// A part that cannot be loaded is not drawn, and its list goes back to
// "nothing" so that the lists show what is drawn.
void dropMissingPart(Viewer& viewer, Window& window, SpriteSlot slot, int comboId) {
    emptySlot(viewer.scene, slot);
    dialog::comboSelect(window, comboId, 0);
}

// The body, then the head and accessories the lists pick; no weapon or
// shield. False when the body cannot be loaded.
bool loadPlayer(Viewer& viewer, Window& window, const std::string& bodyName) {
    CharacterScene& scene = viewer.scene;
    const bool male = isMale(window);
    releaseAllSprites(scene);
    // On failure the old sprites are already gone and the equipment lists still belong to the
    // previous body; loadSelection clears them.
    if (!loadBody(scene, bodyName, male)) return false;
    if (!loadHead(scene, male)) {
        // The stored number and the list have to go back to "nothing" together, or the next reload
        // would try the missing head again.
        scene.headNumber = 0;
        dropMissingPart(viewer, window, kHeadSlot, kHead);
    }
    // n counts from 1 for loadAccessory, while the control, the slot and the index count from 0: n
    // = 2 means control 1028, the second accessory slot and accessoryIndex[1].
    for (int n = 1; n <= 3; ++n) {
        const int id = kAccessory1 + n - 1;
        if (!loadAccessory(scene, n, dialog::comboText(window, id), male)) {
            scene.accessoryIndex[n - 1] = 0;
            dropMissingPart(viewer, window, static_cast<SpriteSlot>(kAccessory1Slot + n - 1), id);
        }
    }
    // Which weapons and shields fit depends on the body's job and sex, so each player load
    // rebuilds both lists and sets them to "nothing". Changing only the head therefore also takes
    // off the weapon and shield.
    resetEquipmentChoices(viewer, window);
    const JobAndSex body = currentJobAndSex(viewer, window);
    buildEquipmentLists(scene.archives, scene.translate, body.job, body.sexWord, scene.weapons, scene.shields);
    const std::string nothing = noWeaponOrShieldText();
    fillCombo(window, kWeapon, &nothing, scene.weapons);
    fillCombo(window, kShield, &nothing, scene.shields);
    return true;
}

// Reloads the character from the current choices. The order is pause, release, load, reset the
// animation, and only then ready, so a tick never meets a half-loaded scene. A failed load ends in
// showNothing with ready still false.
void loadSelection(Viewer& viewer, Window& window) {
    CharacterScene& scene = viewer.scene;
    pauseForReload(viewer, window);
    const Kind kind = kindOf(window);
    const std::string picked = dialog::comboText(window, kBody);
    bool loaded = false;
    if (kind == Kind::pc) {
        loaded = loadPlayer(viewer, window, picked);
        // loadPlayer returns before its own reset when the body fails, so the lists are emptied
        // here.
        if (!loaded) resetEquipmentChoices(viewer, window);
    } else {
        releaseAllSprites(scene);
        loaded = kind == Kind::mob ? loadMonster(scene, picked) : loadNpc(scene, picked);
    }
    if (!loaded) {
        showNothing(viewer, window);
        return;
    }
    resetAnimation(scene);
    // The bar and the motion list read the frame and action counts, so they follow the load and
    // the reset.
    setFrameBar(viewer, window, 1);
    fillMotions(viewer, window, kind);
    scene.ready = true;
    loadSounds(scene.archives, scene.body(), viewer.sounds);
    redrawViewer(viewer, window);
    // pauseForReload killed the timer. It is set again only while Auto is down, with an interval
    // taken from the new scene; after Stop the new character stays on its first frame.
    if (dialog::isPushed(window, kAuto)) {
        viewer.soundOn = true;
        dialog::setTimer(window, kAnimationTimer, timerInterval(scene));
    }
}

// A weapon or shield picked in its list: drawn at once; one that cannot be
// loaded is dropped and its list goes back to " nothing".
void loadEquipment(Viewer& viewer, Window& window, int id) {
    CharacterScene& scene = viewer.scene;
    const JobAndSex body = currentJobAndSex(viewer, window);
    // Position 0 is the "nothing" entry, and a negative position is treated the same. Other
    // choices are read by text because these lists are sorted.
    const bool nothing = dialog::comboSelection(window, id) <= 0;
    const std::string picked = nothing ? std::string(kNoWeaponOrShield) : dialog::comboText(window, id);
    const SpriteSlot slot = id == kWeapon ? kWeaponSlot : kShieldSlot;
    // Emptied before loading, so that a slot still empty afterwards shows that the load failed.
    emptySlot(scene, slot);
    if (id == kWeapon) {
        // A weapon fills a second slot with its flash; without this the old flash could stay
        // beside a new weapon.
        emptySlot(scene, kWeaponFlashSlot);
        loadWeapon(scene, picked, body.job, body.sexWord);
    } else {
        loadShield(scene, picked, body.job, body.sexWord);
    }
    if (!nothing && !scene.slots[slot]) dialog::comboSelect(window, id, 0);
    if (scene.ready) redrawViewer(viewer, window);
}

// Starts afresh after a change of kind or sex, and at init. The radio buttons must already be set,
// since kindOf and isMale read them. The camera and accessories go back to their defaults, but
// headNumber is kept, so a chosen head carries over to the other sex.
void resetKind(Viewer& viewer, Window& window) {
    CharacterScene& scene = viewer.scene;
    pauseForReload(viewer, window);
    resetView(scene.camera);
    releaseAllSprites(scene);
    scene.accessoryIndex = {0, 0, 0};

    const Kind kind = kindOf(window);
    const bool male = isMale(window);
    for (int id : {kSexGroup, kMaleButton, kFemaleButton}) dialog::enable(window, id, kind == Kind::pc);
    for (int id : {kBody, kAccessory1, kAccessory1 + 1, kAccessory1 + 2}) dialog::comboClear(window, id);
    resetEquipmentChoices(viewer, window);
    const NameList& bodies = kind == Kind::mob   ? scene.lists.monsters
                             : kind == Kind::npc ? scene.lists.npcs
                             : male              ? scene.lists.maleBodies
                                                 : scene.lists.femaleBodies;
    // The body list gets no "nothing" entry, because a character cannot be drawn without its body.
    fillCombo(window, kBody, nullptr, bodies);
    const NameList& accessories = male ? scene.lists.maleAccessories : scene.lists.femaleAccessories;
    const std::string nothing = noPartText();
    // Position 0 in these lists matches the accessoryIndex of 0 set above.
    for (int n = 0; n < 3; ++n) fillCombo(window, kAccessory1 + n, &nothing, accessories);
    // The body list shows its first entry: that one is drawn.
    if (dialog::comboCount(window, kBody) > 0) {
        loadSelection(viewer, window);
    } else {
        showNothing(viewer, window);
    }
}

void initialise(Viewer& viewer, Window& window) {
    CharacterScene& scene = viewer.scene;
    // The picture is 300 x 300 pixels wherever the template puts it.
    dialog::resizeControl(window, kPicture, kPictureSize, kPictureSize);
    // If no context can be made, the dialog still runs, without a picture.
    viewer.glReady = dialog::glCreateContext(window, kPicture);
    clearPicture(viewer, window);

    releaseAllSprites(scene);
    // Must come before resetKind, which fills the combos from these lists.
    buildNameLists(scene.archives, scene.translate, scene.lists);
    resetEquipmentChoices(viewer, window);

    dialog::comboClear(window, kHead);
    dialog::comboAdd(window, kHead, noPartText());
    const int heads = countHeads(scene.archives);
    // Heads are listed by number after "nothing", so the position in the list is the head number:
    // position 3 is head 3.
    for (int i = 1; i <= heads; ++i) dialog::comboAdd(window, kHead, std::to_string(i));
    dialog::comboSelect(window, kHead, 0);
    scene.headNumber = 0;

    dialog::checkRadioButton(window, kKindPc, kKindNpc, kKindPc);
    dialog::checkRadioButton(window, kMaleButton, kFemaleButton, kMaleButton);
    // Set before resetKind, whose loadSelection starts the timer only when Auto is down.
    dialog::setPushed(window, kAuto, true);
    dialog::setPushed(window, kStop, false);
    dialog::setText(window, kCounter, "");
    resetKind(viewer, window);
}

// Textures are released while their context is current, so this comes before the context is
// deleted. Playback is closed before the table that supplied the sound bytes is emptied. The
// result passed to endDialog is what runModal returns.
void finish(Viewer& viewer, Window& window, int result) {
    dialog::killTimer(window, kAnimationTimer);
    if (viewer.glReady && dialog::glMakeCurrent(window, kPicture)) {
        viewer.renderer.releaseTextures();
        dialog::glReleaseCurrent(window, kPicture);
    }
    dialog::glDeleteContext(window, kPicture);
    viewer.glReady = false;
    platform::closeSound();
    viewer.sounds = SoundTable{};
    releaseAllSprites(viewer.scene);
    dialog::endDialog(window, result);
}

void chooseBackground(Viewer& viewer, Window& window) {
    // The chooser works on a copy, so cancelling leaves the background as it was.
    uint32_t colour = viewer.scene.background;  // the chooser starts from the current colour
    if (dialog::chooseColour(&window, colour, customColours.data(), catalogue::windowText("色の設定"))) viewer.scene.background = colour;
    clearPicture(viewer, window);
    redrawViewer(viewer, window);
}

// ---- events ----

bool onCommand(Viewer& viewer, Window& window, const dialog::Event& event) {
    CharacterScene& scene = viewer.scene;
    const int id = event.control;
    if (event.notification == dialog::Notification::dropDown) {
        // Let the opened list show more entries.
        dialog::setComboDropHeight(window, id, dialog::controlRect(window, id).height * 12);
        return true;
    }
    // The list branches need this, so other notifications from a list fall through to the final
    // return of false.
    const bool changed = event.notification == dialog::Notification::selectionChanged;
    if (id == kClose) {
        finish(viewer, window, dialog::kCloseResult);
    } else if (id == kEasyMode) {
        finish(viewer, window, kEasyModeResult);
    } else if (id == kBody && changed) {
        loadSelection(viewer, window);
    } else if (id == kHead && changed) {
        // Stored before the reload, because loadHead takes the number from the scene.
        scene.headNumber = dialog::comboSelection(window, kHead);
        loadSelection(viewer, window);
    } else if (id >= kAccessory1 && id <= kAccessory1 + 2 && changed) {
        scene.accessoryIndex[id - kAccessory1] = dialog::comboSelection(window, id);
        loadSelection(viewer, window);
    } else if ((id == kWeapon || id == kShield) && changed) {
        loadEquipment(viewer, window, id);
    } else if ((id == kMotion && changed) || (id >= kFirstDirection && id <= kLastDirection)) {
        if (!scene.ready) return true;
        const bool running = dialog::isPushed(window, kAuto);
        // Stopping first clears soundOn, so the redraw below is silent, and starting again sets
        // the timer with the interval of the new motion. running is read beforehand because
        // stopping releases the Auto button.
        if (running) stopAutoAdvance(viewer, window);
        const int motion = dialog::comboSelection(window, kMotion);
        if (id == kMotion) {
            selectActionGroup(scene, motion);
        } else {
            // Control 1016 is direction 3; the motion picked in the list is kept.
            selectDirection(scene, id - kFirstDirection, motion);
        }
        setFrameBar(viewer, window, 1);
        redrawViewer(viewer, window);
        if (running) startAutoAdvance(viewer, window);
    } else if (id == kAuto) {
        startAutoAdvance(viewer, window);
    } else if (id == kStop) {
        stopAutoAdvance(viewer, window);
    } else if (id == kResetView) {
        resetView(scene.camera);
        redrawViewer(viewer, window);
    } else if (id == kBackground) {
        chooseBackground(viewer, window);
    } else if (id >= kKindPc && id <= kKindNpc) {
        dialog::checkRadioButton(window, kKindPc, kKindNpc, id);
        // Relies on consecutive ids: 1026 to 1031 are the head, the three accessories, the shield
        // and the weapon. The body list lies outside the range and stays enabled for monsters and
        // NPCs.
        for (int control = kHead; control <= kWeapon; ++control) {
            dialog::enable(window, control, id == kKindPc);
        }
        resetKind(viewer, window);
    } else if (id == kMaleButton || id == kFemaleButton) {
        dialog::checkRadioButton(window, kMaleButton, kFemaleButton, id);
        resetKind(viewer, window);
    } else {
        return false;
    }
    return true;
}

// Middle-button drags zoom, right-button drags pan, when they start on the
// picture.
void onMouse(Viewer& viewer, Window& window, const dialog::Event& event) {
    DragState& drag = viewer.scene.drag;
    const bool middle = event.button == dialog::MouseButton::middle;
    const bool right = event.button == dialog::MouseButton::right;
    if (event.kind == dialog::EventKind::mouseDown && (middle || right)) {
        const dialog::Rect picture = dialog::controlRect(window, kPicture);
        const bool inside = event.x >= picture.x && event.x <= picture.x + picture.width &&
                            event.y >= picture.y && event.y <= picture.y + picture.height;
        (middle ? drag.zooming : drag.panning) = inside;
        if (!inside) return;
        // The first move is measured from the press, while the start point is kept relative to the
        // picture because zoomView needs it that way.
        drag.previousX = event.x;
        drag.previousY = event.y;
        drag.startX = event.x - picture.x;
        drag.startY = event.y - picture.y;
        // Captured so that the drag can go on outside the picture.
        dialog::captureMouse(window);
        dialog::setCursor(window, middle ? dialog::Cursor::verticalResize : dialog::Cursor::move);
    } else if (event.kind == dialog::EventKind::mouseMove) {
        if (!drag.zooming && !drag.panning) return;
        drag.currentX = event.x;
        drag.currentY = event.y;
        if (drag.zooming) zoomView(viewer.scene.camera, drag);
        if (drag.panning) panView(viewer.scene.camera, drag);
        redrawViewer(viewer, window);
        // Each move counts from the one before; without this the whole distance would be applied
        // again at every move.
        drag.previousX = drag.currentX;
        drag.previousY = drag.currentY;
    } else if (event.kind == dialog::EventKind::mouseUp && (middle || right)) {
        bool& active = middle ? drag.zooming : drag.panning;
        // A release whose press was outside the picture has no drag to end.
        if (active) {
            dialog::setCursor(window, dialog::Cursor::arrow);
            dialog::releaseMouse(window);
        }
        active = false;
    }
}

// The wheel zooms about the point under the mouse, as a middle-button drag
// of 20 pixels a notch does: away from the user zooms in.
void onWheel(Viewer& viewer, Window& window, const dialog::Event& event) {
    const dialog::Rect picture = dialog::controlRect(window, kPicture);
    const bool inside = event.x >= picture.x && event.x <= picture.x + picture.width && event.y >= picture.y &&
                        event.y <= picture.y + picture.height;
    if (!inside || event.wheel == 0) return;
    // A separate DragState leaves a button drag in progress untouched.
    DragState step;
    step.startX = event.x - picture.x;
    step.startY = event.y - picture.y;
    step.previousY = 0;
    // One notch with wheel = 1 gives moved = 0 - 20 = -20, so an extent of 75 becomes 75 - 20 x 75
    // x 0.005 = 67.5.
    step.currentY = kWheelNotchPixels * event.wheel;
    zoomView(viewer.scene.camera, step);
    if (viewer.scene.ready) {
        redrawViewer(viewer, window);
    } else {
        clearPicture(viewer, window);
    }
}

// Returns whether the event was dealt with; other timers, other scroll bars and notify events give
// false.
bool handle(Viewer& viewer, Window& window, const dialog::Event& event) {
    switch (event.kind) {
        case dialog::EventKind::init: initialise(viewer, window); return true;
        case dialog::EventKind::command: return onCommand(viewer, window, event);
        case dialog::EventKind::close: finish(viewer, window, dialog::kCloseResult); return true;
        case dialog::EventKind::timer:
            if (event.timer != kAnimationTimer) return false;
            tick(viewer, window);
            return true;
        case dialog::EventKind::scroll:
            if (event.control != kFrameBar) return false;
            scrollFrames(viewer, window, event.scrollCode, event.scrollPosition);
            return true;
        case dialog::EventKind::paint:
            // Until a character is ready the picture shows the background.
            if (viewer.scene.ready) {
                redrawViewer(viewer, window);
            } else {
                clearPicture(viewer, window);
            }
            return true;
        case dialog::EventKind::mouseDown:
        case dialog::EventKind::mouseUp:
        case dialog::EventKind::mouseMove: onMouse(viewer, window, event); return true;
        case dialog::EventKind::mouseWheel: onWheel(viewer, window, event); return true;
        case dialog::EventKind::notify: return false;
    }
    return false;
}

}  // namespace

int runViewerDialog(ArchiveSet& archives, const TranslateFunction& translate) {
    Viewer viewer(archives, translate);
    // The picture starts in the colour of the dialog around it: the light
    // grey of the default background where that is the dialogs' face.
    viewer.scene.background = dialog::faceColour();
    dialog::setStockTexts(catalogue::stockTexts());
    // Held in a local so that the dialog passed to runModal lives until it returns.
    const std::unique_ptr<catalogue::LocalDialog> local = catalogue::localDialog(dialog::kDialog102);
    const int result = dialog::runModal(
        local->dialog, [&viewer](Window& window, const dialog::Event& event) {
            return handle(viewer, window, event);
        });
    // Tested first, because the line below takes any code other than kCloseResult for Easy mode.
    if (result == dialog::kNotShown) return kViewerNotShown;
    return result == dialog::kCloseResult ? kViewerClosed : kViewerToEasyMode;
}

}  // namespace varnol
