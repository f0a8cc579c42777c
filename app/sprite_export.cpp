#include "app/sprite_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/console.h"
#include "app/png_image.h"
#include "app/progress.h"
#include "archive/archive_set.h"
#include "archive/read_ahead.h"
#include "extraction/output_paths.h"
#include "media/offscreen_gl.h"
#include "pipeline/work_pool.h"
#include "platform/file_create.h"
#include "platform/file_system.h"
#include "viewer/act_sprite.h"
#include "viewer/character_scene.h"
#include "viewer/sprite_renderer.h"

namespace varnol {

namespace {

struct ExportRun {
    explicit ExportRun(ArchiveSet& set) : archives(set) {}
    ArchiveSet& archives;
    bool force = false;
    OutputPathRules pathRules;  // -k: folder and file names on disk in Unicode, as extraction makes them
    std::unique_ptr<platform::OffscreenGl> gl;  // made at the first ACT
    bool glFailed = false;
    SpriteRenderer renderer;
    int failed = 0;
    ReadAhead* reads = nullptr;  // each sprite's SPR, then its ACT where there is one, in export order
    EntryBuffer spr;
    EntryBuffer act;
};

// Changes only A to Z, so the result does not depend on the locale set from LANG.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the name ends in ".spr" in any case.
bool isSpriteName(const std::string& name) {
    // Keeps the tail pointer below from starting before the name.
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && asciiLower(tail[1]) == 's' && asciiLower(tail[2]) == 'p' && asciiLower(tail[3]) == 'r';
}

// The ACT of a sprite: its name with "act" for "spr", each letter in the case
// of the letter it replaces.
std::string actNameOf(const std::string& sprName) {
    // The name must end in three letters to replace, which isSpriteName has checked: "Foo.SpR"
    // gives "Foo.AcT".
    std::string name = sprName;
    const char* act = "act";
    for (int i = 0; i < 3; ++i) {
        char& c = name[name.size() - 3 + static_cast<size_t>(i)];
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(act[i] - 'a' + 'A') : act[i];
    }
    return name;
}

// The digits are a minimum width: number(7, 3) gives "007", and number(1234, 3) gives "1234"
// uncut.
std::string number(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    return text;
}

bool writePng(ExportRun& run, const std::string& path, const std::string& shownAs, const uint8_t* pixels, int width,
              int height, int channels) {
    // Looked up before encoding, so a picture that may not be replaced costs no work. The force
    // flag goes to the write below as well.
    if (!run.force && platform::nameExists(path)) {
        consolePrint("%s is exist.\n", shownName(shownAs).c_str());
        ++run.failed;
        return false;
    }
    std::vector<uint8_t> png;
    if (!encodePng(pixels, width, height, channels, png)) {
        consolePrint("can not encode %s.\n", shownName(shownAs).c_str());
        ++run.failed;
        return false;
    }
    int error = 0;
    const platform::WholeFileWrite outcome = platform::writeWholeFile(path, run.force, png.data(), png.size(), error);
    if (outcome != platform::WholeFileWrite::written) {
        consolePrint(outcome == platform::WholeFileWrite::notCreated ? "can not create %s.\n" : "can not write %s.\n",
                    shownName(shownAs).c_str());
        ++run.failed;
        return false;
    }
    return true;
}

// Every frame of every action of the ACT, drawn as the viewer draws a body.
void exportActions(ExportRun& run, std::unique_ptr<ActSprite> sprite, const std::string& stem,
                   const std::string& shownStem) {
    // The context is tried once for the whole run. After a failure, later sprites with an ACT are
    // each counted as failed without printing the message again.
    if (!run.gl && !run.glFailed) {
        run.gl = platform::OffscreenGl::create(kPictureSize, kPictureSize);
        run.glFailed = !run.gl;
        if (run.glFailed) consolePrint("can not make an off-screen GL context: the ACT frames are not exported.\n");
    }
    if (!run.gl || !run.gl->makeCurrent()) {
        ++run.failed;
        return;
    }
    CharacterScene scene(run.archives, [](const std::string& key) { return key; });
    scene.slots[kBodySlot] = std::move(sprite);
    std::vector<uint8_t> picture(static_cast<size_t>(kPictureSize) * kPictureSize * 3);
    // Reached through the scene, because the move above has left the sprite pointer empty.
    const ActAnimation& animation = scene.slots[kBodySlot]->animation;
    for (int action = 0; action < animation.actionCount(); ++action) {
        for (int frame = 0; frame < animation.frameCount(action); ++frame) {
            scene.action = action;
            scene.frame = frame;
            renderScene(run.renderer, scene);
            const std::vector<uint8_t> pixels = run.gl->readPixels();
            // The context's rows come bottom first; the file's top first.
            for (int y = 0; y < kPictureSize; ++y) {
                // With a height of 300, row 0 of the file comes from row 299 of the context.
                // Source pixels take 4 bytes and the picture's 3, so the copy drops alpha.
                const uint8_t* from = pixels.data() + static_cast<size_t>(kPictureSize - 1 - y) * kPictureSize * 4;
                uint8_t* to = picture.data() + static_cast<size_t>(y) * kPictureSize * 3;
                for (int x = 0; x < kPictureSize; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
            }
            const std::string suffix = "-a" + number(action, 2) + "-f" + number(frame, 3) + ".png";
            writePng(run, stem + suffix, shownStem + suffix, picture.data(), kPictureSize, kPictureSize, 3);
        }
    }
}

void exportSprite(ExportRun& run, const TableEntry& entry, const std::string& base,
                  std::unordered_set<std::string>& knownDirectories) {
    std::string path;
    std::string fileName;
    const std::string actName = actNameOf(entry.name);
    const bool hasAct = run.archives.findEntry(actName.c_str()) != nullptr;
    if (!prepareEntryPath(base, entry.name, run.pathRules, knownDirectories, path, fileName, consoleReporter())) {
        run.reads->skip();
        if (hasAct) run.reads->skip();
        ++run.failed;
        return;
    }
    consolePrint("Now export %s\n", shownName(entry.name).c_str());
    const Reporter& reporter = run.archives.reporter();
    if (!run.reads->take(run.spr, reporter)) {
        if (hasAct) run.reads->skip();
        ++run.failed;  // the reader has said why
        return;
    }
    run.act.length = 0;
    if (hasAct && !run.reads->take(run.act, reporter)) ++run.failed;
    std::unique_ptr<ActSprite> sprite =
        makeActSprite(run.act.bytes.get(), run.act.length, run.spr.bytes.get(), run.spr.length);
    if (sprite->image.frameCount() == 0) {
        consolePrint("%s is not a sprite that can be decoded.\n", shownName(entry.name).c_str());
        ++run.failed;
        return;
    }
    // path ends in the file name: the pictures take its place, less ".spr".
    const std::string stem = path.substr(0, path.size() - 4);
    const std::string shownStem = fileName.substr(0, fileName.size() - 4);
    for (int i = 0; i < sprite->image.frameCount(); ++i) {
        const SprFrame& frame = sprite->image.frames[static_cast<size_t>(i)];
        if (frame.width <= 0 || frame.height <= 0) continue;  // an empty frame has no picture
        const std::string suffix = "-" + number(i, 3) + ".png";
        writePng(run, stem + suffix, shownStem + suffix, frame.pixels.data(), frame.width, frame.height, 4);
    }
    if (run.act.length != 0) {
        if (sprite->animation.actionCount() == 0) {
            consolePrint("%s is not an animation that can be decoded.\n", shownName(actName).c_str());
            ++run.failed;
            return;
        }
        exportActions(run, std::move(sprite), stem, shownStem);
    }
}

}  // namespace

int exportSprites(ArchiveSet& archives, const SpriteExportRequest& request) {
    std::string base;
    if (!request.outputDir.empty()) {
        if (!platform::isDirectory(request.outputDir)) {
            consolePrint("Can not found directory %s\n", request.outputDir.c_str());
            return kFatalStatus;
        }
        base = request.outputDir;
    } else {
        base = platform::currentDirectory();
    }
    const EntryFilter& filter = request.filter;

    // Where two archives hold the name, the one the reads use.
    const auto exported = [&](const TableEntry& entry) {
        return !isDirectory(entry) && isSpriteName(entry.name) && passes(filter, entry.name) &&
               archives.findEntry(entry.name) == &entry;
    };
    // The SPR and ACT entries are read, deciphered and inflated on a worker
    // thread a few sprites ahead; this thread draws, writes and prints. The
    // drawing takes far longer than the reads, so one worker keeps ahead of
    // it (and the address space stays small, as Mesa's own setup wants).
    std::vector<const TableEntry*> toRead;
    for (int i = 0; i < archives.entryCount(); ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (!exported(entry)) continue;
        toRead.push_back(&entry);
        if (const TableEntry* act = archives.findEntry(actNameOf(entry.name).c_str())) toRead.push_back(act);
    }
    WorkPool pool(std::min(threadsToUse(threadsFromEnvironment()) - 1, 1u));
    ReadAhead reads(archives.reader(), std::move(toRead), pool);

    ExportRun run(archives);
    run.force = request.forceOverwrite;
    run.pathRules.hangle = request.hangle;
    run.pathRules.useExtracted = request.useExtracted;
    run.reads = &reads;
    std::unordered_set<std::string> knownDirectories;
    ProgressScope progress;
    uint64_t sprites = 0, bytes = 0, spritesDone = 0, bytesDone = 0;
    for (int i = 0; progress.active() && i < archives.entryCount(); ++i) {
        if (!exported(archives.entryAt(i))) continue;
        ++sprites;
        bytes += archives.entryAt(i).realLength;
    }
    for (int i = 0; i < archives.entryCount(); ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (!exported(entry)) continue;
        exportSprite(run, entry, base, knownDirectories);
        progress.update(++spritesDone, sprites, bytesDone += entry.realLength, bytes);
    }
    progress.end();
    if (run.gl) run.renderer.releaseTextures();
    return run.failed > 0 ? 1 : 0;
}

}  // namespace varnol
