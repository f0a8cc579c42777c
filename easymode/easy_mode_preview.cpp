/*
 * Shows one archive entry at a time in the dialog: showPreview reads the entry, fills the text
 * box, sets the play button and paints. Playing is driven by one timer: togglePreviewPlay starts
 * it, and advancePreview moves an animation on at each tick or notices that a sound has ended. The
 * functions share a PreviewPane, which keeps what is shown, the action and frame, and whether it
 * is playing. The GL context is made at the first painting at the latest, is current just around
 * GL work, and lasts until closePreview.
 */
#include "easymode/easy_mode_preview.h"

#include <algorithm>

#include "archive/archive_set.h"
#include "media/opengl.h"
#include "media/sound.h"
#include "names/catalogue.h"
#include "viewer/sprite_renderer.h"

namespace varnol::easymode {
namespace {

// A lighter grey than the dialog's, so that the picture's area shows.
constexpr uint32_t kBackground = 0x00E8E8E8;
const char* const kPlayCaption = "再生";
const char* const kStopCaption = "停止";

// Has to name the same kinds that togglePreviewPlay handles, or the button would be enabled
// without doing anything.
bool canPlay(const preview::EntryPreview& shown) {
    return shown.kind == preview::PreviewKind::animation || shown.kind == preview::PreviewKind::sound;
}

// Keeps the flag, the button's caption and its pushed look in step. The timer and the sound are
// left to the callers.
void setPlaying(PreviewPane& pane, dialog::Window& window, bool playing) {
    pane.playing = playing;
    dialog::setText(window, kPreviewPlay, catalogue::windowText(playing ? kStopCaption : kPlayCaption));
    dialog::setPushed(window, kPreviewPlay, playing);
}

// Also runs when nothing is playing, and then leaves the button in its play state. pane.shown must
// still be the entry that was played, because its kind decides whether the sound is stopped.
void stopPlaying(PreviewPane& pane, dialog::Window& window) {
    dialog::killTimer(window, kPreviewTimer);
    if (pane.shown.kind == preview::PreviewKind::sound && platform::soundIsPlaying()) platform::stopSound();
    setPlaying(pane, window, false);
}

// The clamp keeps a tiny delay from flooding the window with ticks and a huge one from looking
// like a standstill: 0 becomes 10, 5000 becomes 2000, and 99.9 is cut to 99.
int frameDelayOf(const PreviewPane& pane) {
    const float delay = pane.shown.sprite ? pane.shown.sprite->animation.frameDelay(pane.action) : 100.0f;
    return std::clamp(static_cast<int>(delay), 10, 2000);
}

// A picture's pixels, scaled down to fit and centred.
void drawPicture(const preview::Picture& picture, int width, int height) {
    if (picture.width <= 0 || picture.height <= 0) return;
    // Capped at 1, so small pictures keep their size. A 400 by 100 picture in a 200 by 120 area
    // gets min(1, 0.5, 1.2) = 0.5 and is shown as 200 by 50.
    const float scale = std::min({1.0f, static_cast<float>(width) / static_cast<float>(picture.width),
                                  static_cast<float>(height) / static_cast<float>(picture.height)});
    const float shownWidth = static_cast<float>(picture.width) * scale;
    const float shownHeight = static_cast<float>(picture.height) * scale;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Rows are stored top first: start at the top and draw downwards.
    glRasterPos2f((static_cast<float>(width) - shownWidth) / 2.0f,
                  (static_cast<float>(height) + shownHeight) / 2.0f - 0.01f);
    // The negative y factor draws the rows downwards. The start lies 0.01 below the picture's top
    // because rounding could otherwise put it outside the view when the picture fills the height,
    // and GL draws no pixels from an invalid raster position.
    glPixelZoom(scale, -scale);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    // The zoom is context state and would also scale later glDrawPixels calls.
    glPixelZoom(1.0f, 1.0f);
}

void drawSprite(PreviewPane& pane, int width, int height) {
    const ActSprite& sprite = *pane.shown.sprite;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A sprite is a single image placed at the centre. An animation is drawn at a point a third of
    // the height above the bottom, as y grows upwards here: 100 in an area 300 high.
    if (pane.shown.kind == preview::PreviewKind::sprite) {
        ImagePlacement placement;
        placement.x = static_cast<float>(width) / 2.0f;
        placement.y = static_cast<float>(height) / 2.0f;
        pane.renderer->drawImage(sprite, pane.frame, placement);
    } else {
        pane.renderer->drawFrame(sprite, static_cast<float>(width) / 2.0f, static_cast<float>(height) / 3.0f,
                                 pane.action, pane.frame);
    }
}

}  // namespace

// glTried allows one attempt, so a failed context is not tried again at every painting. Run this
// before the first showPreview: it leaves the play button disabled, while showPreview sets the
// button for its entry.
void openPreview(PreviewPane& pane, dialog::Window& window) {
    if (pane.glTried) return;
    pane.glTried = true;
    pane.glReady = dialog::glCreateContext(window, kPreviewPicture);
    // The renderer exists whenever glReady is true; paintPreview uses it without a check of its
    // own.
    if (pane.glReady) pane.renderer = std::make_shared<SpriteRenderer>();
    dialog::enable(window, kPreviewPlay, false);
}

void paintPreview(PreviewPane& pane, dialog::Window& window) {
    openPreview(pane, window);
    if (!pane.glReady || !dialog::glMakeCurrent(window, kPreviewPicture)) return;
    const dialog::Rect area = dialog::controlRect(window, kPreviewPicture);
    // glOrtho rejects an empty range, so a control shrunk to nothing counts as one pixel.
    const int width = std::max(area.width, 1);
    const int height = std::max(area.height, 1);
    pane.renderer->beginPicture(kBackground);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Kinds without a case, such as text and sound, leave the area cleared, which removes the
    // picture of the entry before.
    switch (pane.shown.kind) {
    case preview::PreviewKind::picture: drawPicture(pane.shown.picture, width, height); break;
    case preview::PreviewKind::sprite:
    case preview::PreviewKind::animation:
        if (pane.shown.sprite) drawSprite(pane, width, height);
        break;
    default: break;
    }
    glFlush();
    dialog::glSwapBuffers(window, kPreviewPicture);
    dialog::glReleaseCurrent(window, kPreviewPicture);
    ++pane.framesDrawn;
}

void showPreview(PreviewPane& pane, ArchiveSet& archives, const std::string& entryName, dialog::Window& window) {
    // Comes first, while pane.shown still tells what was playing.
    stopPlaying(pane, window);
    pane.action = 0;
    pane.frame = 0;
    if (entryName.empty()) {
        pane.shown = preview::EntryPreview();
        pane.shown.kind = preview::PreviewKind::text;
    } else if (!archives.readEntry(entryName.c_str())) {
        pane.shown = preview::EntryPreview();
        pane.shown.kind = preview::PreviewKind::error;
        pane.shown.text = "This entry could not be read.";
    } else {
        // The sibling reader reads into the same buffer: keep a copy.
        const std::vector<uint8_t> bytes(archives.entryData(), archives.entryData() + archives.entryDataLength());
        // Hands makePreview further entries by name. An entry that is absent or unreadable gives
        // false and leaves out as it was.
        const preview::SiblingReader readSibling = [&archives](const std::string& name, std::vector<uint8_t>& out) {
            if (archives.findEntry(name.c_str()) == nullptr || !archives.readEntry(name.c_str())) return false;
            out.assign(archives.entryData(), archives.entryData() + archives.entryDataLength());
            return true;
        };
        pane.shown = preview::makePreview(entryName, bytes.data(), bytes.size(), readSibling);
        // A decoded picture changes its kind so that paintPreview draws it. Otherwise the kind
        // stays, the area remains blank and the text says why.
        if (pane.shown.kind == preview::PreviewKind::encodedPicture) {
            // JPEG pictures are decoded by the windowing system where it can.
            if (dialog::decodePicture(pane.shown.encoded.data(), pane.shown.encoded.size(), pane.shown.picture.width,
                                      pane.shown.picture.height, pane.shown.picture.rgba)) {
                pane.shown.kind = preview::PreviewKind::picture;
            } else {
                pane.shown.text += " (no JPEG decoder here)";
            }
        }
    }
    dialog::setText(window, kPreviewText, pane.shown.text);
    dialog::enable(window, kPreviewPlay, canPlay(pane.shown));
    // The textures made for the previous entry belong to the GL context and can be freed only
    // while it is current.
    if (pane.renderer && pane.glReady && dialog::glMakeCurrent(window, kPreviewPicture)) {
        pane.renderer->releaseTextures();
        dialog::glReleaseCurrent(window, kPreviewPicture);
    }
    paintPreview(pane, window);
}

void togglePreviewPlay(PreviewPane& pane, dialog::Window& window) {
    if (pane.playing) {
        stopPlaying(pane, window);
        return;
    }
    if (pane.shown.kind == preview::PreviewKind::sound) {
        // The button changes once the sound has started, so a failed start leaves it ready for
        // another try.
        if (platform::playSoundFromMemory(pane.shown.encoded.data(), pane.shown.encoded.size())) {
            setPlaying(pane, window, true);
            dialog::setTimer(window, kPreviewTimer, 100);  // to notice the end of the sound
        } else if (!platform::soundIsPlaying()) {
            // Say so in the window, below what the sound is.
            dialog::setText(window, kPreviewText,
                            pane.shown.text + "\r\n" +
                                catalogue::windowText("再生できませんでした（音声の出力先がないか、この音声は再生できません）。"));
        }
    } else if (pane.shown.kind == preview::PreviewKind::animation) {
        // Goes on from pane.frame, which stopPlaying does not reset, so playing resumes at the
        // frame where it stopped.
        setPlaying(pane, window, true);
        dialog::setTimer(window, kPreviewTimer, frameDelayOf(pane));
    }
}

void advancePreview(PreviewPane& pane, dialog::Window& window) {
    // A tick that arrives when nothing is playing ends the timer and changes nothing else.
    if (!pane.playing) {
        dialog::killTimer(window, kPreviewTimer);
        return;
    }
    if (pane.shown.kind == preview::PreviewKind::sound) {
        if (!platform::soundIsPlaying()) stopPlaying(pane, window);
        return;
    }
    if (pane.shown.kind != preview::PreviewKind::animation || !pane.shown.sprite) return;
    const int frames = pane.shown.sprite->animation.frameCount(pane.action);
    // Wraps to the start: with 8 frames, 7 is followed by 0. An action without frames stays at 0
    // and avoids a division by zero.
    pane.frame = frames > 0 ? (pane.frame + 1) % frames : 0;
    paintPreview(pane, window);
}

// The order matters: textures are freed while their context still exists, then the context goes,
// then the renderer. Clearing both flags lets openPreview make a new context later.
void closePreview(PreviewPane& pane, dialog::Window& window) {
    stopPlaying(pane, window);
    if (pane.renderer && pane.glReady && dialog::glMakeCurrent(window, kPreviewPicture)) {
        pane.renderer->releaseTextures();
        dialog::glReleaseCurrent(window, kPreviewPicture);
    }
    if (pane.glReady) dialog::glDeleteContext(window, kPreviewPicture);
    pane.glReady = false;
    pane.glTried = false;
    pane.renderer.reset();
}

}  // namespace varnol::easymode
