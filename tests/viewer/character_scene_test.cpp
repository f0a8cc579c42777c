/*
 * Checks how a character scene loads its parts into slots, chooses actions and frames, and derives
 * the timer interval and the sounds, together with the path helpers behind the loading. A scene
 * test fills an archive with small files, calls open() to build the scene and its name lists from
 * them, then runs the loaders and reads the slots. Where it matters which file was loaded, the SPR
 * carries a marker number that is read back from the slot. The archive is filled before open() in
 * every test, since the lists are built from what it holds at that moment.
 */
#include "viewer/character_scene.h"

#include <gtest/gtest.h>

#include "viewer/sound_table.h"
#include "viewer_fixture.h"

namespace varnol {

namespace {

using namespace names;

const std::string kJob = "walker";
const std::string kMale = sprite_paths::kMaleWord;
// Body files are found by job and sex suffix in one key, while the equipment paths take the job
// and the sex word separately.
const std::string kMaleBodyKey = kJob + sprite_paths::kMaleSuffix;

// An empty slot gives 0, so tests that read markers give their files other numbers.
uint8_t markerIn(const CharacterScene& scene, SpriteSlot slot) {
    return scene.slots[slot] ? markerOf(scene.slots[slot]->image) : 0;
}

// Each test gets its own archive and scene. The reference from open() is good until open() is
// called again, which replaces the scene.
class SceneTest : public ::testing::Test {
protected:
    // Builds the lists from the archive, as the dialog does when it opens.
    CharacterScene& open() {
        // The one translation makes weapon 1101 appear as "Sword". Other numbered weapons keep
        // their untranslated name, such as "item1901".
        scene_ = std::make_unique<CharacterScene>(archive_.open(), translations({{"item1101", "Sword"}}));
        buildNameLists(scene_->archives, scene_->translate, scene_->lists);
        // Equipment lists hold one job and sex, so the weapon and shield tests all use the male
        // walker.
        buildEquipmentLists(scene_->archives, scene_->translate, kJob, kMale, scene_->weapons,
                            scene_->shields);
        return *scene_;
    }

    SpriteArchive archive_;
    // Declared after the archive, so the scene is destroyed before it.
    std::unique_ptr<CharacterScene> scene_;
};

TEST_F(SceneTest, AssemblesHeadBodyAndAccessoriesAndClearsTheEquipment) {
    archive_.pair(maleBody(kMaleBodyKey), actWithActions(8), 11)
        .pair(maleHead(2), actWithActions(8), 12)
        .pair(maleAccessory(kMale + "_hat"), actWithActions(8), 13);
    CharacterScene& scene = open();
    // The equipment slots are filled first, so that the checks at the end show assembly clearing
    // them.
    scene.slots[kWeaponSlot] = makeActSprite(nullptr, 0, nullptr, 0);
    scene.slots[kShieldSlot] = makeActSprite(nullptr, 0, nullptr, 0);
    scene.headNumber = 2;
    // Only the middle position has an index other than 0 and a name. It fills kAccessory2Slot, and
    // the first accessory slot stays empty.
    scene.accessoryIndex = {0, 1, 0};
    // The parts are given by display name. Neither "walker" nor "hat" is translated here, so they
    // lead to the body key with the male suffix and the accessory key with the male word in front.
    ASSERT_TRUE(assemblePlayer(scene, kJob, true, {"", "hat", ""}));
    EXPECT_EQ(markerIn(scene, kBodySlot), 11);
    EXPECT_EQ(markerIn(scene, kHeadSlot), 12);
    EXPECT_EQ(markerIn(scene, kAccessory1Slot), 0);
    EXPECT_EQ(markerIn(scene, kAccessory2Slot), 13);
    EXPECT_FALSE(scene.slots[kWeaponSlot]);
    EXPECT_FALSE(scene.slots[kShieldSlot]);
}

TEST_F(SceneTest, HeadNumberZeroLoadsNothingAndSucceeds) {
    archive_.pair(maleHead(1), actWithActions(8), 12);
    CharacterScene& scene = open();
    scene.headNumber = 1;
    ASSERT_TRUE(loadHead(scene, true));
    EXPECT_EQ(markerIn(scene, kHeadSlot), 12);
    // A head is already loaded, so this shows that 0 empties the slot. It still counts as success,
    // unlike " nothing" for a weapon or shield, which returns false.
    scene.headNumber = 0;
    EXPECT_TRUE(loadHead(scene, true));
    EXPECT_FALSE(scene.slots[kHeadSlot]);
}

TEST_F(SceneTest, AssemblyStopsAtTheFirstPartThatFails) {
    // The body pair is present and could be loaded, so the empty body slot at the end shows that
    // the head is tried first.
    archive_.pair(maleBody(kMaleBodyKey), actWithActions(8), 11);
    CharacterScene& scene = open();
    scene.headNumber = 3;  // no such head: the body is not loaded either
    EXPECT_FALSE(assemblePlayer(scene, kJob, true, {"", "", ""}));
    EXPECT_FALSE(scene.slots[kBodySlot]);
}

TEST_F(SceneTest, LoadNeedsBothFilesAndOtherwiseKeepsTheSlot) {
    // Three ways to fail follow the good pair: an ACT without an SPR, an empty ACT beside a filled
    // SPR, and a name with no files at all. Marker 21 must outlast all three.
    archive_.pair(monster("kept"), actWithActions(8), 21)
        .file(monster("onlyact.act"), actWithActions(8))
        .file(monster("empty.act"), {})
        .file(monster("empty.spr"), sprMarked(5));
    CharacterScene& scene = open();
    ASSERT_TRUE(loadMonster(scene, "kept"));
    EXPECT_FALSE(loadMonster(scene, "onlyact"));
    EXPECT_FALSE(loadMonster(scene, "empty"));
    EXPECT_FALSE(loadMonster(scene, "absent"));
    EXPECT_EQ(markerIn(scene, kBodySlot), 21);
}

TEST_F(SceneTest, MonsterWithAHeadgearUsesThePlainMonstersSpr) {
    const std::string variant = "poring_\xc3\xa5\xb0\xa1\xb9\xe6";  // poring_책가방
    archive_.pair(monster("poring"), actWithActions(8), 31)
        .file(monster(variant + ".act"), actWithActions(16))
        .pair(monster(variant + "x"), actWithActions(8), 32)
        .file(monster(variant + "x.act"), actWithActions(8));
    CharacterScene& scene = open();
    ASSERT_TRUE(loadMonster(scene, variant));
    // The variant has no SPR of its own. Its 16 actions show that its own ACT was read, while
    // marker 31 shows that the image came from poring.spr.
    EXPECT_EQ(scene.body()->animation.actionCount(), 16);
    EXPECT_EQ(markerIn(scene, kBodySlot), 31);
    // A key that only begins like a table key uses its own SPR.
    ASSERT_TRUE(loadMonster(scene, variant + "x"));
    EXPECT_EQ(markerIn(scene, kBodySlot), 32);
    // Going back to the plain key brings back its 8 actions: the two keys share an SPR but not an
    // ACT.
    ASSERT_TRUE(loadMonster(scene, "poring"));
    EXPECT_EQ(scene.body()->animation.actionCount(), 8);
}

TEST(MonsterSprPath, TableKeysAndTheirSharedFiles) {
    const std::string dir = sprite_paths::kMonsterDirectory;
    // The shared name cannot be had by cutting the key at its underscore: baphomet_.spr keeps the
    // underscore and yoyo.spr drops it. A key outside the table, such as "yoyo_", simply gets its
    // own name.
    EXPECT_EQ(sprite_paths::monsterSprPath("baphomet_\xbb\xc1\xb4\xd9\xb1\xb8\xb8\xf0\xc0\xda"),
              dir + "baphomet_.spr");
    EXPECT_EQ(sprite_paths::monsterSprPath("yoyo_\xb8\xd3\xb8\xae\xb6\xec"), dir + "yoyo.spr");
    EXPECT_EQ(sprite_paths::monsterSprPath("yoyo"), dir + "yoyo.spr");
    EXPECT_EQ(sprite_paths::monsterSprPath("yoyo_"), dir + "yoyo_.spr");
}

TEST(WeaponFlashSuffix, ItemNumberRanges) {
    // The suffixes are EUC-KR bytes. Several items sit on the edge of a range: 1145 has a suffix
    // and 1146 has none, 1350 has none and 1351 has one. Items 1472 and 1615 lie apart but share a
    // suffix.
    const struct {
        int item;
        const char* suffix;
    } cases[] = {
        {1101, "\xb0\xcb_\xb0\xcb\xb1\xa4"},              {1116, "\xb0\xcb_\xb0\xcb\xb1\xa4"},
        {1145, "\xb0\xcb_\xb0\xcb\xb1\xa4"},              {1146, ""},
        {1242, "\xb4\xdc\xb0\xcb_\xb0\xcb\xb1\xa4"},      {1350, ""},
        {1351, "\xb5\xb5\xb3\xa2_\xb0\xcb\xb1\xa4"},      {1417, "\xc3\xa2_\xb0\xcb\xb1\xa4"},
        {1472, "\xb7\xd4\xb5\xe5_\xb0\xcb\xb1\xa4"},      {1615, "\xb7\xd4\xb5\xe5_\xb0\xcb\xb1\xa4"},
        {1531, "\xc5\xac\xb7\xb4_\xb0\xcb\xb1\xa4"},      {1814, "\xb3\xca\xc5\xac_\xb0\xcb\xb1\xa4"},
        {1901, ""},                                       {0, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(sprite_paths::weaponFlashSuffix(c.item), c.suffix) << c.item;
    int numbered = 0;
    // Adds 1 for each item whose suffix is not empty. A range that grew or shrank by one item
    // would change the total, even if no case above lies on its edge.
    for (int item = 0; item < 2000; ++item) numbered += *sprite_paths::weaponFlashSuffix(item) != '\0';
    EXPECT_EQ(numbered, 212);
}

TEST(LeadingNumber, ReadsAsTheCConversionDoes) {
    // Leading blanks are skipped and reading stops at the first character that is not a digit.
    // Text without digits gives 0, leading zeros do not mean octal, and a number too large for an
    // int gives the largest int.
    EXPECT_EQ(sprite_paths::leadingNumber("1101"), 1101);
    EXPECT_EQ(sprite_paths::leadingNumber(" 12ab"), 12);
    EXPECT_EQ(sprite_paths::leadingNumber("-7"), -7);
    EXPECT_EQ(sprite_paths::leadingNumber("bow"), 0);
    EXPECT_EQ(sprite_paths::leadingNumber("0042"), 42);
    EXPECT_EQ(sprite_paths::leadingNumber("99999999999"), 2147483647);
}

TEST_F(SceneTest, WeaponWithAnItemNumberLoadsTheFlashOfItsKind) {
    // The flash is found in three ways: 1101 uses the shared sword flash, 1901 has an empty suffix
    // and so uses the path that ends after the sex word, and "bow", which has no number, uses its
    // own name with kFlashSuffix.
    archive_.pair(weapon(kJob, kMale, "1101"), actWithActions(8), 41)
        .pair(weapon(kJob, kMale, kSwordFlash), actWithActions(8), 42)
        .pair(weapon(kJob, kMale, "1901"), actWithActions(8), 43)
        .pair(weapon(kJob, kMale, ""), actWithActions(8), 44)  // "..._남_" with no suffix
        .pair(weapon(kJob, kMale, "bow"), actWithActions(8), 45)
        .pair(weapon(kJob, kMale, "bow" + std::string(sprite_paths::kFlashSuffix)), actWithActions(8), 46);
    CharacterScene& scene = open();
    ASSERT_TRUE(loadWeapon(scene, "Sword", kJob, kMale));
    EXPECT_EQ(markerIn(scene, kWeaponSlot), 41);
    EXPECT_EQ(markerIn(scene, kWeaponFlashSlot), 42);
    ASSERT_TRUE(loadWeapon(scene, "item1901", kJob, kMale));
    EXPECT_EQ(markerIn(scene, kWeaponSlot), 43);
    EXPECT_EQ(markerIn(scene, kWeaponFlashSlot), 44);
    ASSERT_TRUE(loadWeapon(scene, "bow", kJob, kMale));
    EXPECT_EQ(markerIn(scene, kWeaponSlot), 45);
    EXPECT_EQ(markerIn(scene, kWeaponFlashSlot), 46);
}

TEST_F(SceneTest, NothingRemovesWeaponAndFlashWhileAMissingWeaponKeepsTheOld) {
    archive_.pair(weapon(kJob, kMale, "1101"), actWithActions(8), 41)
        .pair(weapon(kJob, kMale, kSwordFlash), actWithActions(8), 42)
        .file(weapon(kJob, kMale, "1102") + ".act", actWithActions(8));  // no SPR
    CharacterScene& scene = open();
    ASSERT_TRUE(loadWeapon(scene, "Sword", kJob, kMale));
    // The ACT of 1102 puts it in the weapon list, but without an SPR it cannot be loaded. Neither
    // slot may change then, or the old weapon would be left without its flash.
    EXPECT_FALSE(loadWeapon(scene, "item1102", kJob, kMale));
    EXPECT_EQ(markerIn(scene, kWeaponSlot), 41);
    EXPECT_EQ(markerIn(scene, kWeaponFlashSlot), 42);
    // The name with the leading space is the entry for no weapon. It returns false too, so the
    // result alone does not tell whether the slots were kept or emptied.
    EXPECT_FALSE(loadWeapon(scene, " nothing", kJob, kMale));
    EXPECT_FALSE(scene.slots[kWeaponSlot]);
    EXPECT_FALSE(scene.slots[kWeaponFlashSlot]);
}

TEST_F(SceneTest, NewWeaponWithoutAFlashDoesNotKeepTheOldFlash) {
    archive_.pair(weapon(kJob, kMale, "1101"), actWithActions(8), 41)
        .pair(weapon(kJob, kMale, kSwordFlash), actWithActions(8), 42)
        .pair(weapon(kJob, kMale, "bow"), actWithActions(8), 45);
    CharacterScene& scene = open();
    ASSERT_TRUE(loadWeapon(scene, "Sword", kJob, kMale));
    EXPECT_FALSE(loadWeapon(scene, "bow", kJob, kMale));  // its flash is missing
    // Here false does not mean that nothing changed: the new weapon is in its slot, and the
    // sword's flash is gone because it would not belong to the bow.
    EXPECT_EQ(markerIn(scene, kWeaponSlot), 45);
    EXPECT_FALSE(scene.slots[kWeaponFlashSlot]);
}

TEST_F(SceneTest, ShieldLoadsFromTheShieldDirectoryAndNothingRemovesIt) {
    archive_.pair(shield(kJob, kMale, "buckler"), actWithActions(8), 51);
    CharacterScene& scene = open();
    ASSERT_TRUE(loadShield(scene, "buckler", kJob, kMale));
    EXPECT_EQ(markerIn(scene, kShieldSlot), 51);
    // No "tower" exists, so the old shield stays, whereas " nothing" below empties the slot with
    // the same false result.
    EXPECT_FALSE(loadShield(scene, "tower", kJob, kMale));
    EXPECT_EQ(markerIn(scene, kShieldSlot), 51);
    EXPECT_FALSE(loadShield(scene, " nothing", kJob, kMale));
    EXPECT_FALSE(scene.slots[kShieldSlot]);
}

TEST_F(SceneTest, ActionsFollowMotionAndDirectionByTheBodysActionCount) {
    archive_.pair(npc("one"), actWithActions(1))
        .pair(npc("two"), actWithFrames({3, 5}))
        .pair(npc("many"), actWithFrames(std::vector<int>(104, 2)));
    CharacterScene& scene = open();
    // Each expected action equals motion * 8 + direction, modulo the body's action count. For
    // "many", 12 * 8 + 7 = 103, the last of its 104 actions; for "two", 3 * 8 + 4 = 28 gives 0.
    const struct {
        const char* npc;
        int motion;
        int direction;
        int action;
    } cases[] = {
        {"one", 0, 5, 0},  {"two", 0, 0, 0},  {"two", 0, 1, 1},  {"two", 3, 4, 0},
        {"two", 0, 7, 1},  {"many", 0, 3, 3}, {"many", 12, 7, 103},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(loadNpc(scene, c.npc));
        resetAnimation(scene);
        selectDirection(scene, c.direction, c.motion);
        EXPECT_EQ(scene.action, c.action) << c.npc << " " << c.motion << " " << c.direction;
        EXPECT_EQ(scene.direction, c.direction);
        EXPECT_EQ(scene.frameCount, scene.body()->animation.frameCount(c.action));
        EXPECT_EQ(scene.frame, 0);
        EXPECT_TRUE(scene.ready);
    }
    // A motion change keeps the direction.
    selectDirection(scene, 2, 0);
    selectActionGroup(scene, 5);
    // The body is still "many" from the last case, so group 5 in direction 2 is 5 * 8 + 2 = 42.
    EXPECT_EQ(scene.action, 42);
}

TEST_F(SceneTest, ResetAnimationTakesTheBodysCounts) {
    archive_.pair(npc("two"), actWithFrames({3, 5}));
    CharacterScene& scene = open();
    scene.direction = 4;
    scene.frame = 2;
    // No body is loaded yet, so both counts become 0.
    resetAnimation(scene);
    EXPECT_EQ(scene.actionCount, 0);
    EXPECT_EQ(scene.frameCount, 0);
    ASSERT_TRUE(loadNpc(scene, "two"));
    resetAnimation(scene);
    EXPECT_EQ(scene.actionCount, 2);
    // The frame count is that of action 0, which has 3 frames; action 1 has 5.
    EXPECT_EQ(scene.frameCount, 3);
    EXPECT_EQ(scene.direction, 0);
    EXPECT_EQ(scene.frame, 0);
}

TEST_F(SceneTest, TimerIntervalComesFromTheFirstLoadedPart) {
    // Stored delays count in units of 100 ms: 2.5 gives 250 and 3.0 gives 300.
    archive_.pair(maleHead(1), actWithActions(8, 2.5f))
        .pair(npc("slow"), actWithActions(8, 3.0f))
        .pair(npc("still"), actWithActions(8, 0.0f))
        .pair(npc("old"), actWithFrames({1}, 9.0f, 0x201));
    CharacterScene& scene = open();
    EXPECT_EQ(timerInterval(scene), kNoInterval);
    scene.headNumber = 1;
    ASSERT_TRUE(loadHead(scene, true));
    EXPECT_EQ(timerInterval(scene), 250);  // no body: the head decides
    ASSERT_TRUE(loadNpc(scene, "slow"));
    // The head is still loaded, but the body now decides.
    EXPECT_EQ(timerInterval(scene), 300);
    ASSERT_TRUE(loadNpc(scene, "still"));
    // A delay of 0 gives no interval; the head's 250 does not step in.
    EXPECT_EQ(timerInterval(scene), kNoInterval);
    ASSERT_TRUE(loadNpc(scene, "old"));  // no stored delays before 0x202
    // The 9.0 given to the fixture has no effect, or this would be 900.
    EXPECT_EQ(timerInterval(scene), 100);
    scene.action = 8;  // beyond the body's actions
    EXPECT_EQ(timerInterval(scene), kNoInterval);
}

TEST_F(SceneTest, SoundsOfTheBodysEventsAndWhichFramePlaysOne) {
    FixtureAct act;
    FixtureAction action;
    // One frame for each kind of event index: 0 and 2 name sounds that exist, -1 names none, 1
    // names a file that is not in the archive, and 5 is beyond the three events.
    for (int32_t event : {0, -1, 1, 2, 5}) {
        FixtureFrame frame;
        frame.eventIndex = event;
        action.frames.push_back(frame);
    }
    act.actions = {action};
    act.events = {"step.wav", "missing.wav", "swing.wav"};
    archive_.pair(npc("noisy"), buildAct(act))
        .file("data\\wav\\step.wav", {1, 2, 3})
        .file("data\\wav\\swing.wav", {4, 5});
    CharacterScene& scene = open();
    SoundTable sounds;
    loadSounds(scene.archives, scene.body(), sounds);
    // Without a body there are no events, so the table stays empty.
    EXPECT_EQ(sounds.count(), 0);
    ASSERT_TRUE(loadNpc(scene, "noisy"));
    resetAnimation(scene);
    loadSounds(scene.archives, scene.body(), sounds);
    // The missing file still takes a place in the table. Otherwise swing.wav would move from 2 to
    // 1 and the frames' event indexes would no longer match.
    ASSERT_EQ(sounds.count(), 3);

    const std::vector<uint8_t> step{1, 2, 3};
    const std::vector<uint8_t> swing{4, 5};
    // Indexed by frame; null means that the frame plays nothing.
    const std::vector<uint8_t>* expected[] = {&step, nullptr, nullptr, &swing, nullptr};
    for (int frame = 0; frame < 5; ++frame) {
        scene.frame = frame;
        const std::vector<uint8_t>* sound = soundForFrame(scene, sounds);
        if (expected[frame] == nullptr) {
            EXPECT_EQ(sound, nullptr) << "frame " << frame;
        } else {
            // Must stop the test on null, as the next check dereferences the pointer.
            ASSERT_NE(sound, nullptr) << "frame " << frame;
            EXPECT_EQ(*sound, *expected[frame]);
        }
    }
}

}  // namespace

}  // namespace varnol
