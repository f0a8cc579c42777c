// The sample cast: every file decodes and uses what the viewer draws (anchors,
// mirror, scale, rotation, colour, events with their sounds), the bundled
// archive holds exactly what the sample writer makes, and the viewer's model
// assembles the whole player character from it.
#include "tools/sample_art/cast.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "archive/archive_set.h"
#include "codecs/charset.h"
#include "viewer/character_scene.h"

namespace varnol {

namespace {

using sample_art::SampleFile;

// The buffer is large enough because EUC-KR needs no more bytes than UTF-8: a Hangul syllable
// takes two instead of three, and ASCII one in both. "나그네" shrinks from 9 bytes to 6, and the
// extra byte holds the terminator. A failed conversion is reported with EXPECT, since ASSERT can
// be used only in functions that return void.
std::string eucKr(const std::string& utf8) {
    std::vector<char> out(utf8.size() + 1);
    EXPECT_EQ(utf8ToEucKr(out.data(), out.size(), utf8.c_str(), utf8.size()), 0) << utf8;
    return out.data();
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The length is compared first, as the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The cast is made at the first call and shared by the tests after that.
const std::vector<SampleFile>& cast() {
    static const std::vector<SampleFile> files = sample_art::sampleCast();
    return files;
}

TEST(SampleCast, EveryAnimationAndImageDecodesAndUsesEveryLayerFeature) {
    // Sound names are gathered in a pass of their own, so an animation may come before its sounds
    // in the cast. The folder is cut off, as events name the bare file: "data\wav\x.wav" is kept
    // as "x.wav".
    std::set<std::string> sounds;
    for (const SampleFile& file : cast()) {
        if (endsWith(file.name, ".wav")) sounds.insert(file.name.substr(std::string("data\\wav\\").size()));
    }
    // Each flag is collected over the whole cast, so it is enough that one file uses a feature.
    bool mirrored = false, scaled = false, rotated = false, tinted = false, rgba = false, anchored = false;
    int animations = 0;
    for (const SampleFile& file : cast()) {
        if (endsWith(file.name, ".spr")) {
            SprImage image;
            EXPECT_TRUE(decodeSpr(file.bytes.data(), file.bytes.size(), image)) << file.name;
            EXPECT_GT(image.frameCount(), 0) << file.name;
            rgba = rgba || image.rgbaCount > 0;
            continue;
        }
        if (!endsWith(file.name, ".act")) continue;
        ++animations;
        ActAnimation act;
        // Decoding has to succeed before the loops below read the animation, hence ASSERT here and
        // EXPECT for the images, whose checks can go on.
        ASSERT_TRUE(decodeAct(file.bytes.data(), file.bytes.size(), act)) << file.name;
        for (int i = 0; i < act.eventCount(); ++i) {
            EXPECT_TRUE(sounds.count(act.eventName(i))) << file.name << " names " << act.eventName(i);
        }
        for (int a = 0; a < act.actionCount(); ++a) {
            EXPECT_GT(act.frameCount(a), 0) << file.name;
            EXPECT_GT(act.frameDelay(a), 0.0f) << file.name;
            for (int f = 0; f < act.frameCount(a); ++f) {
                anchored = anchored || act.anchorOf(a, f).y != 0;
                for (int l = 0; l < act.layerCount(a, f); ++l) {
                    const ActLayerView layer = act.layerAt(a, f, l);
                    mirrored = mirrored || layer.mirror != 0;
                    // A scale of 1, a rotation of 0 and a colour value of 255 change nothing, so
                    // only other values count as use of the feature.
                    scaled = scaled || layer.xScale != 1.0f || layer.yScale != 1.0f;
                    rotated = rotated || layer.rotation != 0;
                    tinted = tinted || layer.alpha != 255 || layer.red != 255;
                }
            }
        }
    }
    EXPECT_EQ(animations, 17);  // 7 for each sex, 2 monsters, the NPC
    EXPECT_TRUE(mirrored && scaled && rotated && tinted && rgba && anchored);
}

TEST(SampleCast, BundledArchiveHoldsExactlyTheCast) {
    ArchiveSet archives;
    // The folder macro is joined to the path by the compiler, so it has to be a string literal.
    ASSERT_EQ(archives.openArchive(VARNOL_SOURCE_DIR "/examples/sample.grf"), OpenResult::opened);
    for (const SampleFile& file : cast()) {
        // The cast names its files in UTF-8, but the archive is searched by the EUC-KR name.
        const std::string name = eucKr(file.name);
        ASSERT_TRUE(archives.readEntry(name.c_str())) << file.name << ": run make_sample_archive";
        const std::vector<uint8_t> stored(archives.entryData(), archives.entryData() + archives.entryDataLength());
        EXPECT_EQ(stored, file.bytes) << file.name << ": run make_sample_archive";
    }
}

TEST(SampleCast, ViewerAssemblesTheWholePlayerCharacter) {
    ArchiveSet archives;
    ASSERT_EQ(archives.openArchive(VARNOL_SOURCE_DIR "/examples/sample.grf"), OpenResult::opened);
    // The translation returns its key unchanged, so displayed names stay in EUC-KR and can be
    // compared with job and hat.
    CharacterScene scene(archives, [](const std::string& key) { return key; });
    buildNameLists(archives, scene.translate, scene.lists);
    const std::string job = eucKr("나그네");
    const std::string hat = eucKr("별모자");
    ASSERT_EQ(scene.lists.maleBodies.count(), 1);
    EXPECT_EQ(scene.lists.maleBodies.displayName(0), job);
    EXPECT_EQ(scene.lists.monsters.count(), 2);
    EXPECT_EQ(scene.lists.npcs.count(), 1);
    EXPECT_EQ(countHeads(archives), 2);

    scene.headNumber = 2;
    scene.accessoryIndex = {1, 1, 1};
    // Both sexes go through the same scene. The single weapon and shield expected in the second
    // round show that the lists are replaced, not added to.
    for (bool male : {true, false}) {
        ASSERT_TRUE(assemblePlayer(scene, job, male, {hat, hat, hat})) << male;
        const JobAndSex body = bodyJobAndSex(scene.lists, job, male);
        EXPECT_EQ(body.job, job);
        buildEquipmentLists(archives, scene.translate, body.job, body.sexWord, scene.weapons, scene.shields);
        ASSERT_EQ(scene.weapons.count(), 1);  // the slash trail is not a weapon
        EXPECT_EQ(scene.weapons.displayName(0), "item1101");
        ASSERT_EQ(scene.shields.count(), 1);
        EXPECT_TRUE(loadWeapon(scene, "item1101", body.job, body.sexWord));
        EXPECT_TRUE(loadShield(scene, scene.shields.displayName(0), body.job, body.sexWord));
        // Body, head and hats come from assemblePlayer, but the slots are full only after the
        // weapon and the shield are loaded too.
        for (const auto& slot : scene.slots) EXPECT_TRUE(slot);
        // The animation is reset after the last part is loaded, and the action count and timer
        // interval are read after that.
        resetAnimation(scene);
        EXPECT_EQ(scene.actionCount, 24);  // three motions in eight directions
        EXPECT_EQ(timerInterval(scene), 300);
    }
    // The star-wearing monster shares the plain one's image.
    ASSERT_TRUE(loadMonster(scene, "petit_" + eucKr("별")));
    EXPECT_EQ(scene.body()->image.frameCount(), 7);
    ASSERT_TRUE(loadNpc(scene, eucKr("안내원")));
    // The body is fetched again after loading, as it now belongs to the NPC and no longer to the
    // monster.
    EXPECT_EQ(scene.body()->animation.actionCount(), 2);
}

}  // namespace

}  // namespace varnol
