// Easy mode's preview pane: the selected entry drawn in the picture control
// (pictures, SPR frames, ACT animations with play and stop), its text or a
// hex view in the text box, and WAV sounds played from memory. No file is
// written.
#pragma once

#include <memory>

#include "gui/dialog.h"
#include "easymode/easy_mode_controls.h"
#include "preview/entry_preview.h"

namespace varnol {

class ArchiveSet;
class SpriteRenderer;

namespace easymode {

using easy_mode_controls::kPreviewPicture;
using easy_mode_controls::kPreviewPlay;
using easy_mode_controls::kPreviewText;
constexpr int kPreviewTimer = 7;

struct PreviewPane {
    preview::EntryPreview shown;
    std::shared_ptr<SpriteRenderer> renderer;
    bool glTried = false;
    bool glReady = false;
    bool playing = false;
    int action = 0;
    int frame = 0;
    int framesDrawn = 0;  // pictures drawn since the dialog started
};

// Makes the picture's GL context (where there is one) and disables play.
void openPreview(PreviewPane& pane, dialog::Window& window);
// Shows the preview of the entry of that name (empty: nothing selected).
void showPreview(PreviewPane& pane, ArchiveSet& archives, const std::string& entryName, dialog::Window& window);
// The play/stop button, the animation timer and painting.
void togglePreviewPlay(PreviewPane& pane, dialog::Window& window);
void advancePreview(PreviewPane& pane, dialog::Window& window);
void paintPreview(PreviewPane& pane, dialog::Window& window);
// Stops the timer and the sound and releases the GL context's textures.
void closePreview(PreviewPane& pane, dialog::Window& window);

}  // namespace easymode

}  // namespace varnol
