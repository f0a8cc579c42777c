// The first frame of an ACT animation in Easy mode's preview against the
// character viewer loading the same sprite, both drawing into Mesa's
// offscreen context. The preview side selects the entry in the tree on the
// headless backend (reading the ACT and its SPR, decoding both, drawing the
// first frame); the viewer side loads the monster through its scene and
// draws it. Prints per round "preview-seconds viewer-seconds" to standard error.
//
//   easy_preview ARCHIVE [ROUNDS]     (the sample archive's monster "petit")
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/archive_set.h"
#include "easymode/easy_mode.h"
#include "easymode/easy_mode_controls.h"
#include "gui/headless/dialog_headless.h"
#include "media/offscreen_gl.h"
#include "media/opengl.h"
#include "gui/dialog_template.h"
#include "viewer/character_scene.h"
#include "viewer/sprite_renderer.h"

namespace varnol {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "data\sprite\몬스터\petit.act" in EUC-KR.
const std::string kEntry = "data\\sprite\\\xb8\xf3\xbd\xba\xc5\xcd\\petit.act";

// Selects the ACT in Easy mode's tree: seconds until its first frame is drawn, or -1.
double timePreview(ArchiveSet& archives) {
    easymode::EasyMode state{archives, {}, {}, dialog::kNoTreeItem, ".", {}, {}, {}};
    double seconds = -1;
    dialog::headless::queueScript([&](dialog::Window& window) {
        dialog::TreeItem item = dialog::kNoTreeItem;
        for (size_t node = 0; node < state.tree.nodes.size(); ++node) {
            if (easymode::entryPathOf(state.tree, static_cast<int32_t>(node)) == kEntry) item = state.tree.nodes[node].item;
        }
        if (item == dialog::kNoTreeItem) return;
        const int before = state.preview.framesDrawn;
        const auto start = std::chrono::steady_clock::now();
        dialog::headless::selectTreeItem(window, 1044, item);
        glFinish();
        const double elapsed = secondsSince(start);
        if (state.preview.framesDrawn == before + 1 && state.preview.shown.kind == preview::PreviewKind::animation) {
            seconds = elapsed;
        }
    });
    dialog::runModal(dialog::kDialog103, easymode::easyModeProcedure(state));
    return seconds;
}

// The viewer loads the monster and draws it: seconds, or -1.
double timeViewer(CharacterScene& scene, platform::OffscreenGl& gl) {
    gl.makeCurrent();
    SpriteRenderer renderer;
    const auto start = std::chrono::steady_clock::now();
    if (!loadMonster(scene, "petit")) return -1;
    renderScene(renderer, scene);
    glFinish();
    const double seconds = secondsSince(start);
    renderer.releaseTextures();
    return seconds;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
    ArchiveSet archives;
    if (archives.openArchive(argv[1]) != OpenResult::opened) return 1;
    auto gl = platform::OffscreenGl::create(kPictureSize, kPictureSize);
    if (!gl || !gl->makeCurrent()) {
        std::fprintf(stderr, "%s: no offscreen OpenGL context\n", argv[0]);
        return 1;
    }
    dialog::headless::provideGl([&] { return gl->makeCurrent(); });
    CharacterScene scene(archives, [](const std::string& key) { return key; });
    buildNameLists(scene.archives, scene.translate, scene.lists);
    // Round 0 warms both sides up (the first context use, the first textures)
    // and is not printed; later rounds alternate which side goes first.
    for (int round = 0; round <= rounds; ++round) {
        double preview = -1;
        double viewer = -1;
        for (int side = 0; side < 2; ++side) {
            const bool previewNow = (side == 0) == (round % 2 == 0);
            if (previewNow) {
                preview = timePreview(archives);
                if (preview < 0) {
                    std::fprintf(stderr, "%s: the preview did not draw the animation\n", argv[0]);
                    return 1;
                }
            } else {
                viewer = timeViewer(scene, *gl);
                if (viewer < 0) {
                    std::fprintf(stderr, "%s: the viewer could not load the monster\n", argv[0]);
                    return 1;
                }
            }
        }
        if (round > 0) std::fprintf(stderr, "%.6f %.6f\n", preview, viewer);
    }
    return 0;
}
