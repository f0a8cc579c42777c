// Redraw benchmark of the character viewer, in Mesa's offscreen software
// context: the full sample player character (body, head, three accessories,
// weapon, its flash and shield) animated frame after frame by renderScene,
// against a floor that draws the very same quads with the same textures,
// already uploaded, in the same context. Prints milliseconds per frame, the
// ratio and frames per second.
//
//   viewer_redraw ARCHIVE [ROUNDS] [FRAMES]
//   viewer_redraw ARCHIVE --sheet OUT.ppm [MOTION] [KIND]   a picture of every
//       direction (columns) and frame (rows) of one motion; KIND pc (default),
//       mob, mob-star or npc
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "media/offscreen_gl.h"
#include "media/opengl.h"
#include "viewer/character_scene.h"

namespace varnol {

namespace {

// Sample keys, as EUC-KR bytes: the body's display name "나그네" (untranslated
// here), the accessory "별모자", the shield "둥근방패", the job's sex word "남",
// the monster variant "petit_별" and the NPC "안내원".
const std::string kJob = "\xb3\xaa\xb1\xd7\xb3\xd7";
const std::string kHat = "\xba\xb0\xb8\xf0\xc0\xda";
const std::string kShield = "\xb5\xd5\xb1\xd9\xb9\xe6\xc6\xd0";
const std::string kMaleWord = "\xb3\xb2";
const std::string kStarCreature = "petit_\xba\xb0";
const std::string kGuide = "\xbe\xc8\xb3\xbb\xbf\xf8";

bool loadSampleCharacter(CharacterScene& scene, const std::string& kind) {
    buildNameLists(scene.archives, scene.translate, scene.lists);
    if (kind == "mob") return loadMonster(scene, "petit");
    if (kind == "mob-star") return loadMonster(scene, kStarCreature);
    if (kind == "npc") return loadNpc(scene, kGuide);
    scene.headNumber = 1;
    scene.accessoryIndex = {1, 1, 1};
    if (!assemblePlayer(scene, kJob, true, {kHat, kHat, kHat})) return false;
    buildEquipmentLists(scene.archives, scene.translate, kJob, kMaleWord, scene.weapons, scene.shields);
    return loadWeapon(scene, "item1101", kJob, kMaleWord) && loadShield(scene, kShield, kJob, kMaleWord);
}

void drawFloor(SpriteRenderer& renderer, const CharacterScene& scene, const std::vector<DrawnQuad>& quads) {
    static constexpr float kTexX[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static constexpr float kTexY[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    renderer.beginPicture(scene.background);
    renderer.applyCamera(scene.camera);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (const DrawnQuad& drawn : quads) {
        glBindTexture(GL_TEXTURE_2D, drawn.texture);
        glBegin(GL_QUADS);
        glColor4ub(drawn.colour.red, drawn.colour.green, drawn.colour.blue, drawn.colour.alpha);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(kTexX[i], kTexY[i]);
            glVertex3f(drawn.quad.x[i], drawn.quad.y[i], 0.0f);
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
    glFlush();
}

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A picture of every direction of one motion: 8 columns, one row per frame,
// each cell the middle 150 x 170 pixels of the picture.
int writeSheet(CharacterScene& scene, SpriteRenderer& renderer, platform::OffscreenGl& gl, const char* path,
               int motion) {
    constexpr int kCellWidth = 150;
    constexpr int kCellHeight = 170;
    constexpr int kLeft = 75;
    constexpr int kBottom = 20;
    selectDirection(scene, 0, motion);
    const int rows = std::max(1, scene.frameCount);
    const int width = kCellWidth * 8;
    const int height = kCellHeight * rows;
    std::vector<uint8_t> sheet(static_cast<size_t>(width) * height * 3, 0);
    for (int direction = 0; direction < 8; ++direction) {
        selectDirection(scene, direction, motion);
        for (int row = 0; row < rows; ++row) {
            scene.frame = std::min(row, std::max(0, scene.frameCount - 1));
            renderScene(renderer, scene);
            const std::vector<uint8_t> pixels = gl.readPixels();
            for (int y = 0; y < kCellHeight; ++y) {
                const int sourceRow = kBottom + kCellHeight - 1 - y;  // the picture's rows go upwards
                for (int x = 0; x < kCellWidth; ++x) {
                    const uint8_t* from = &pixels[(static_cast<size_t>(sourceRow) * kPictureSize + kLeft + x) * 4];
                    uint8_t* to = &sheet[(static_cast<size_t>(row * kCellHeight + y) * width +
                                          direction * kCellWidth + x) * 3];
                    std::memcpy(to, from, 3);
                }
            }
        }
    }
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(sheet.data(), 1, sheet.size(), out) == sheet.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE [ROUNDS] [FRAMES] | ARCHIVE --sheet OUT.ppm [MOTION] [KIND]\n",
                     argv[0]);
        return 2;
    }
    ArchiveSet archives;
    if (archives.openArchive(argv[1]) != OpenResult::opened) return 1;
    CharacterScene scene(archives, [](const std::string& key) { return key; });
    const bool sheet = argc > 2 && std::strcmp(argv[2], "--sheet") == 0;
    const std::string kind = sheet && argc > 5 ? argv[5] : "pc";
    if (!loadSampleCharacter(scene, kind)) {
        std::fprintf(stderr, "viewer_redraw: the sample character is not in %s\n", argv[1]);
        return 1;
    }
    resetAnimation(scene);
    auto gl = platform::OffscreenGl::create(kPictureSize, kPictureSize);
    if (!gl) {
        std::fprintf(stderr, "viewer_redraw: no offscreen GL context\n");
        return 1;
    }
    SpriteRenderer renderer;
    if (sheet) {
        if (argc < 4) return 2;
        return writeSheet(scene, renderer, *gl, argv[3], argc > 4 ? std::atoi(argv[4]) : 0);
    }

    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 400;
    selectDirection(scene, 1, 2);  // the attack, where every part shows
    const int frameCount = std::max(1, scene.frameCount);

    // The floor's quads: what renderScene drew for each frame (uploading the
    // textures on the way).
    std::vector<std::vector<DrawnQuad>> quads(frameCount);
    for (int f = 0; f < frameCount; ++f) {
        scene.frame = f;
        renderer.recordQuads(&quads[f]);
        renderScene(renderer, scene);
    }
    renderer.recordQuads(nullptr);
    size_t perFrame = 0;
    for (const auto& list : quads) perFrame += list.size();

    double best = 1e9;
    double bestFloor = 1e9;
    for (int round = 0; round < rounds; ++round) {
        double start = seconds();
        for (int i = 0; i < frames; ++i) {
            scene.frame = i % frameCount;
            renderScene(renderer, scene);
            glFinish();
        }
        best = std::min(best, (seconds() - start) / frames);
        start = seconds();
        for (int i = 0; i < frames; ++i) {
            drawFloor(renderer, scene, quads[i % frameCount]);
            glFinish();
        }
        bestFloor = std::min(bestFloor, (seconds() - start) / frames);
    }
    std::printf("redraw of the sample character: %zu quads in %d frames\n", perFrame, frameCount);
    std::printf("renderScene %.3f ms, floor %.3f ms, ratio %.2f, %.0f frames per second\n", best * 1000.0,
                bestFloor * 1000.0, best / bestFloor, 1.0 / best);
    return 0;
}
