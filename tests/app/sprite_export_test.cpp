// varnol -X PATTERN -o DIR ARCHIVE...: every matching SPR entry's frames as
// PNG files with the decoder's pixels, and every frame of every action of its
// ACT as the viewer's renderer draws it off-screen. The files are decoded
// here and compared with the decoder's planes and with a picture this test
// draws itself with the same renderer and Mesa's off-screen context. A
// Windows program draws with its own GL (WGL on a bitmap; under Wine the
// host's Mesa), so its pictures may differ by the stated tolerance.
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cli_fixture.h"
#include "archive/archive_set.h"
#include "sprites/act_fixture.h"
#include "media/offscreen_gl.h"
#include "viewer/act_sprite.h"
#include "viewer/character_scene.h"
#include "sprites/spr_fixture.h"
#include "viewer/sprite_renderer.h"

namespace varnol {

namespace {

using cli::CliTest;
using cli::RunResult;

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom
};

// Decodes a PNG file with libpng; an empty picture when it does not decode.
Picture readPng(const std::string& path) {
    Picture picture;
    const std::optional<std::string> file = cli::readFile(path);
    if (!file) return picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file->data(), file->size())) return picture;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.channels = alpha ? 4 : 3;
    picture.pixels = std::move(pixels);
    return picture;
}

// A sprite of two indexed frames and one RGBA frame.
std::vector<uint8_t> sampleSpr() {
    SprFixture spr;
    spr.indexed.push_back({3, 2, {1, 2, 3, 0, 5, 6}});
    spr.indexed.push_back({2, 2, {7, 7, 0, 9}});
    spr.rgba.push_back({2, 1, {255, 10, 20, 30, 128, 40, 50, 60}});
    return buildSpr(spr);
}

// Two actions: the first of two frames (frame 1 moved and tinted), the second
// of one frame showing two layers, one of them mirrored.
std::vector<uint8_t> sampleAct() {
    FixtureAct act;
    FixtureLayer plain;
    FixtureLayer moved;
    moved.x = 20;
    moved.y = -10;
    moved.sprite = 1;
    moved.colour = {255, 128, 64, 200};
    FixtureLayer mirrored;
    mirrored.sprite = 2;
    mirrored.mirror = 1;
    mirrored.xScale = 3.0f;
    mirrored.yScale = 2.0f;
    FixtureAction first;
    first.frames = {FixtureFrame{{plain}}, FixtureFrame{{moved}}};
    FixtureAction second;
    second.frames = {FixtureFrame{{plain, mirrored}}};
    act.actions = {first, second};
    return buildAct(act);
}

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// How far a composed picture of the program under test may be from the one
// drawn here, in levels of any channel of any pixel: none for the Linux
// program (the same renderer and Mesa); 2 for a Windows program, whose GL
// (the system's, or under Wine the host's Mesa through Wine) may round
// blending and filtering differently. Under Wine the pictures have been seen
// identical.
int pictureTolerance() { return cli::windowsPrograms() ? 2 : 0; }

// Whether two pictures of the same size differ by at most tolerance in
// every byte; else how many bytes differ by more, and where the first is.
::testing::AssertionResult closePictures(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                         int tolerance) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size();
    }
    size_t beyond = 0;
    size_t first = 0;
    int largest = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        const int difference = std::abs(int{actual[i]} - int{expected[i]});
        if (difference <= tolerance) continue;
        if (beyond++ == 0) first = i;
        largest = std::max(largest, difference);
    }
    if (beyond == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << beyond << " bytes differ by more than " << tolerance << " (up to "
                                         << largest << "), the first at byte " << first;
}

// A picture drawn off-screen (rows bottom first, RGBA) as the file holds it:
// top row first, without alpha.
std::vector<uint8_t> topDownRgb(const std::vector<uint8_t>& read) {
    std::vector<uint8_t> picture;
    picture.reserve(static_cast<size_t>(kPictureSize) * kPictureSize * 3);
    for (int y = kPictureSize - 1; y >= 0; --y) {
        for (int x = 0; x < kPictureSize; ++x) {
            const uint8_t* pixel = read.data() + (static_cast<size_t>(y) * kPictureSize + x) * 4;
            picture.insert(picture.end(), pixel, pixel + 3);
        }
    }
    return picture;
}

class SpriteExport : public CliTest {
protected:
    std::string spriteArchive() {
        return archive("sprites.grf", {cli::fileEntry("data\\sprite\\npc\\guide.spr", text(sampleSpr())),
                                       cli::fileEntry("data\\sprite\\npc\\guide.act", text(sampleAct())),
                                       cli::fileEntry("data\\sprite\\npc\\lonely.spr", text(sampleSpr())),
                                       cli::fileEntry("data\\texture\\guide.bmp", "not a sprite")});
    }
};

// The composed frames as the viewer's renderer draws them here, top row first
// and without alpha.
std::vector<std::vector<uint8_t>> drawnFrames() {
    std::vector<std::vector<uint8_t>> frames;
    const std::unique_ptr<platform::OffscreenGl> gl = platform::OffscreenGl::create(kPictureSize, kPictureSize);
    if (!gl) {
        ADD_FAILURE() << "no off-screen GL context";
        return frames;
    }
    const std::vector<uint8_t> act = sampleAct();
    const std::vector<uint8_t> spr = sampleSpr();
    ArchiveSet noArchives;
    CharacterScene scene(noArchives, [](const std::string& key) { return key; });
    scene.slots[kBodySlot] = makeActSprite(act.data(), act.size(), spr.data(), spr.size());
    SpriteRenderer renderer;
    for (const auto& [action, frame] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}}) {
        scene.action = action;
        scene.frame = frame;
        renderScene(renderer, scene);
        frames.push_back(topDownRgb(gl->readPixels()));
    }
    renderer.releaseTextures();
    return frames;
}

}  // namespace

TEST_F(SpriteExport, FramesAndComposedActionsAsPng) {
    const std::string path = spriteArchive();
    cli::makeDirectories(work_ + "/out");
    const RunResult result = run({"-X", "guide", "-o", "out", path});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "Now export data\\sprite\\npc\\guide.spr\n");
    const std::string directory = work_ + "/out/data/sprite/npc/";
    std::vector<std::string> names = cli::listNames(directory);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"guide-000.png", "guide-001.png", "guide-002.png",
                                               "guide-a00-f000.png", "guide-a00-f001.png", "guide-a01-f000.png"}));

    // The frames: exactly the decoder's RGBA planes.
    SprImage image;
    const std::vector<uint8_t> spr = sampleSpr();
    ASSERT_TRUE(decodeSpr(spr.data(), spr.size(), image));
    ASSERT_EQ(image.frameCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const Picture picture = readPng(directory + "guide-00" + std::to_string(i) + ".png");
        const SprFrame& frame = image.frames[static_cast<size_t>(i)];
        EXPECT_EQ(picture.channels, 4) << i;
        EXPECT_EQ(picture.width, frame.width) << i;
        EXPECT_EQ(picture.height, frame.height) << i;
        EXPECT_EQ(picture.pixels, frame.pixels) << i;
    }

    // The composed frames: the renderer's pictures, and not all alike.
    const std::vector<std::vector<uint8_t>> drawn = drawnFrames();
    ASSERT_EQ(drawn.size(), 3u);
    const char* files[] = {"guide-a00-f000.png", "guide-a00-f001.png", "guide-a01-f000.png"};
    for (size_t i = 0; i < 3; ++i) {
        const Picture picture = readPng(directory + files[i]);
        EXPECT_EQ(picture.channels, 3) << files[i];
        EXPECT_EQ(picture.width, kPictureSize) << files[i];
        EXPECT_EQ(picture.height, kPictureSize) << files[i];
        EXPECT_TRUE(closePictures(picture.pixels, drawn[i], pictureTolerance()))
            << files[i] << " differs from the renderer's picture";
    }
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(drawn[0], drawn[2]);
    // Something besides the background is drawn.
    const std::vector<uint8_t> grey(drawn[0].size(), 192);
    EXPECT_NE(drawn[0], grey);
}

// Names follow the rules of extraction: one that climbs out of the output
// directory is refused and nothing is written outside it; a sprite without
// its ACT gives its frames only.
TEST_F(SpriteExport, NamesStayInsideTheOutputDirectory) {
    const std::string path = archive("sprites.grf", {cli::fileEntry("..\\..\\evil.spr", text(sampleSpr())),
                                                     cli::fileEntry("\\abs\\x.spr", text(sampleSpr())),
                                                     cli::fileEntry("data\\broken.spr", "SP garbage")});
    const RunResult result = run({"-X", ".spr", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "..\\..\\evil.spr is not extracted: its name climbs out of the output directory.\n"
                       "Now export \\abs\\x.spr\n"
                       "Now export data\\broken.spr\n"
                       "data\\broken.spr is not a sprite that can be decoded.\n");
    std::vector<std::string> names = cli::listNames(work_ + "/abs");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x-000.png", "x-001.png", "x-002.png"}));
    EXPECT_TRUE(cli::listNames(work_ + "/data").empty());
    expectNothingOutsideWork();
}

// With -k the folders and pictures get their names in Unicode, as
// extraction gives them; without it their EUC-KR bytes.
TEST_F(SpriteExport, HangleNamesTheFoldersAndPicturesInUnicode) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "-X is not in the Windows build";
    const std::string folder = "\xB8\xF3\xBD\xBA\xC5\xCD";  // "monster" in Korean, EUC-KR
    const std::string sprite = "\xB0\xA1";                      // one syllable
    const std::string path =
        archive("k.grf", {cli::fileEntry("data\\" + folder + "\\" + sprite + ".spr", text(sampleSpr()))});
    struct Case {
        std::vector<std::string> letters;
        std::string folderOnDisk;
        std::string pictureStem;
    };
    for (const Case& c : {Case{{"-k"}, "\xEB\xAA\xAC\xEC\x8A\xA4\xED\x84\xB0", "\xEA\xB0\x80"},
                          Case{{}, folder, sprite}}) {
        const std::string out = work_ + "/out" + std::to_string(c.letters.size());
        cli::makeDirectories(out);
        std::vector<std::string> args = c.letters;
        for (const std::string& arg : {std::string("-X"), std::string(".spr"), std::string("-o"), out, path}) {
            args.push_back(arg);
        }
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 0) << result.out;
        std::vector<std::string> names = cli::listNames(out + "/data/" + c.folderOnDisk);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{c.pictureStem + "-000.png", c.pictureStem + "-001.png",
                                                   c.pictureStem + "-002.png"}))
            << cli::joinArguments(args);
    }
}

// Mesa's renderer is set up for a small job: one rendering thread, so that
// the export works under a limit on the address space (its pool of threads
// alone needs more), with the very same pictures.
TEST_F(SpriteExport, DrawsUnderAnAddressSpaceLimit) {
    if (cli::windowsPrograms()) GTEST_SKIP() << "Wine itself does not start under the limit";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
    const RunResult result = runWithAddressSpaceLimit(512, {"-X", "guide", spriteArchive()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Now export data\\sprite\\npc\\guide.spr\n");
    const std::string directory = work_ + "/data/sprite/npc/";
    const std::vector<std::vector<uint8_t>> drawn = drawnFrames();
    ASSERT_EQ(drawn.size(), 3u);
    const char* files[] = {"guide-a00-f000.png", "guide-a00-f001.png", "guide-a01-f000.png"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(readPng(directory + files[i]).pixels == drawn[i]) << files[i];
    }
}

// Nor does the renderer keep a shader cache: the home folder (and the cache
// folder the environment names in it) stays empty; only -o's tree is written.
TEST_F(SpriteExport, WritesNoShaderCacheIntoTheHomeFolder) {
    if (cli::windowsPrograms()) {
        // Under Wine the host's Mesa draws, set up by the Unix environment,
        // which a Windows program cannot change (tools/wine-run turns the
        // cache off for the tests).
        GTEST_SKIP() << "the Windows program's GL keeps no cache of its own";
    }
    const std::string home = root_ + "/home";
    cli::makeDirectories(home);
    const RunResult result =
        run({"-X", "guide", spriteArchive()}, {"HOME=" + home, "XDG_CACHE_HOME=" + home + "/.cache"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(cli::listNames(work_ + "/data/sprite/npc").size(), 6u);
    EXPECT_EQ(cli::snapshot(home), (std::map<std::string, std::string>{}));
}

// The reads on a worker thread change nothing a run shows: damaged SPR and
// ACT entries among the others are reported in their place, with one thread
// and with several, and the same files are written.
TEST_F(SpriteExport, ThreadsExportWhatOneThreadDoes) {
    std::vector<cli::FixtureEntry> entries;
    for (int i = 0; i < 6; ++i) {
        const std::string stem = "data\\sprite\\m" + std::to_string(i);
        entries.push_back(i == 2 ? cli::corruptEntry(stem + ".spr", text(sampleSpr()))
                                 : cli::fileEntry(stem + ".spr", text(sampleSpr())));
        if (i % 2 == 1) {
            entries.push_back(i == 3 ? cli::corruptEntry(stem + ".act", text(sampleAct()))
                                     : cli::fileEntry(stem + ".act", text(sampleAct())));
        }
    }
    const std::string path = archive("many.grf", entries);
    const auto exportWith = [&](const std::string& threads, const std::string& where) {
        cli::makeDirectories(work_ + "/" + where);
        const RunResult result = run({"-X", "sprite", "-o", where, path}, {"VARNOL_THREADS=" + threads});
        return std::make_pair(result, cli::snapshot(work_ + "/" + where));
    };
    const auto [alone, aloneTree] = exportWith("1", "alone");
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.out.substr(0, alone.out.find("Now export data\\sprite\\m3.spr")),
              "Now export data\\sprite\\m0.spr\nNow export data\\sprite\\m1.spr\n"
              "Now export data\\sprite\\m2.spr\nuncompress error. file data\\sprite\\m2.spr, Zret = -3\n");
    EXPECT_NE(alone.out.find("Now export data\\sprite\\m3.spr\nuncompress error. file data\\sprite\\m3.act, Zret = -3\n"
                             "Now export data\\sprite\\m4.spr\n"),
              std::string::npos)
        << alone.out;
    EXPECT_EQ(aloneTree.count("data/sprite/m1-a00-f000.png"), 1u);
    EXPECT_EQ(aloneTree.count("data/sprite/m3-000.png"), 1u);
    const auto [shared, sharedTree] = exportWith("3", "shared");
    EXPECT_EQ(shared.out, alone.out);
    EXPECT_EQ(shared.status, alone.status);
    EXPECT_EQ(sharedTree, aloneTree);
}

namespace {

// An entry name's file below DIR as the program under test names it, for
// the stem (the name less ".spr") and a suffix.
std::string exportedFile(const std::string& directory, const std::string& stem, const std::string& suffix) {
    std::string path = stem;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return directory + "/" + cli::ansiName(path + suffix);
}

}  // namespace

// The bundled sample archive, every sprite of the cast: each frame exactly
// the decoder's pixels, and each frame of each action the picture that the
// renderer draws here, within the tolerance above.
TEST_F(SpriteExport, SampleArchiveAsTheViewerDrawsIt) {
    const std::string out = work_ + "/out";
    cli::makeDirectories(out);
    const RunResult result = run({"-X", ".spr", "-o", "out", VARNOL_SOURCE_DIR "/examples/sample.grf"});
    EXPECT_EQ(result.status, 0) << result.out;

    ArchiveSet archives;
    ASSERT_EQ(archives.openArchive(VARNOL_SOURCE_DIR "/examples/sample.grf"), OpenResult::opened);
    const std::unique_ptr<platform::OffscreenGl> gl = platform::OffscreenGl::create(kPictureSize, kPictureSize);
    ASSERT_TRUE(gl) << "no off-screen GL context";
    SpriteRenderer renderer;
    std::string printed;
    size_t files = 0;
    int composed = 0;
    for (int i = 0; i < archives.entryCount(); ++i) {
        const std::string name = archives.entryAt(i).name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".spr") != 0) continue;
        printed += "Now export " + name + "\n";
        ASSERT_TRUE(archives.readEntry(name.c_str())) << name;
        const std::vector<uint8_t> spr(archives.entryData(), archives.entryData() + archives.entryDataLength());
        std::vector<uint8_t> act;
        const std::string actName = name.substr(0, name.size() - 3) + "act";
        if (archives.readEntry(actName.c_str())) {
            act.assign(archives.entryData(), archives.entryData() + archives.entryDataLength());
        }
        const std::string stem = name.substr(0, name.size() - 4);
        CharacterScene scene(archives, [](const std::string& key) { return key; });
        scene.slots[kBodySlot] = makeActSprite(act.data(), act.size(), spr.data(), spr.size());
        const ActSprite& sprite = *scene.slots[kBodySlot];
        for (int f = 0; f < sprite.image.frameCount(); ++f) {
            const SprFrame& frame = sprite.image.frames[static_cast<size_t>(f)];
            if (frame.width <= 0 || frame.height <= 0) continue;
            char suffix[64];
            std::snprintf(suffix, sizeof suffix, "-%03d.png", f);
            const Picture picture = readPng(exportedFile(out, stem, suffix));
            ++files;
            EXPECT_EQ(picture.channels, 4) << stem << suffix;
            EXPECT_TRUE(picture.pixels == frame.pixels) << stem << suffix;
        }
        const ActAnimation& animation = sprite.animation;
        for (int action = 0; action < animation.actionCount(); ++action) {
            for (int frame = 0; frame < animation.frameCount(action); ++frame) {
                scene.action = action;
                scene.frame = frame;
                renderScene(renderer, scene);
                char suffix[64];
                std::snprintf(suffix, sizeof suffix, "-a%02d-f%03d.png", action, frame);
                const Picture picture = readPng(exportedFile(out, stem, suffix));
                ++files;
                ++composed;
                EXPECT_EQ(picture.width, kPictureSize) << stem << suffix;
                EXPECT_EQ(picture.channels, 3) << stem << suffix;
                EXPECT_TRUE(closePictures(picture.pixels, topDownRgb(gl->readPixels()), pictureTolerance()))
                    << stem << suffix;
            }
        }
    }
    renderer.releaseTextures();
    EXPECT_EQ(result.out, printed);
    // The whole cast was there to compare, and nothing else was written.
    EXPECT_GT(composed, 100);
    size_t written = 0;
    for (const auto& [path, contents] : cli::snapshot(out)) written += contents != "<dir>";
    EXPECT_EQ(written, files);
}

}  // namespace varnol
