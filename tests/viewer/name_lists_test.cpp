/*
 * Checks how the file names in an archive become the lists that a user picks parts from, and how a
 * picked display name leads back to its key. Each list test fills an archive, builds the lists
 * with a small translation table, and compares keys and display names in list order. Further tests
 * cover the cutting of long names, the count of heads, the equipment of one job and sex, and the
 * splitting of a body key into job and sex word.
 */
#include "viewer/name_lists.h"

#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace varnol {

namespace {

using namespace names;

// Not a real ACT or SPR: the lists are built from the names of the entries, so the content does
// not matter.
const std::vector<uint8_t> kBytes{1, 2, 3};
const std::string kMale = sprite_paths::kMaleWord;
const std::string kFemale = sprite_paths::kFemaleWord;

std::vector<std::string> keysOf(const NameList& list) {
    std::vector<std::string> keys;
    for (const NameItem& item : list.items) keys.push_back(item.key);
    return keys;
}

std::vector<std::string> displayNamesOf(const NameList& list) {
    std::vector<std::string> shown;
    for (const NameItem& item : list.items) shown.push_back(item.displayName);
    return shown;
}

TEST(NameLists, ActFilesOfEachDirectoryBecomeKeysWithTranslatedNames) {
    SpriteArchive archive;
    // The extension matches in either case, so poring.ACT counts. The SPR, the directory named
    // like an ACT and the file outside the known directories must not appear in a list.
    archive.file(monster("poring.ACT"), kBytes)
        .file(monster("poring.spr"), kBytes)
        .directory(monster("folder.act"))
        .file(monster("zz.act"), kBytes)
        .file(maleBody("walker" + std::string(sprite_paths::kMaleSuffix) + ".act"), kBytes)
        .file(maleBody("plain.act"), kBytes)
        .file(femaleBody("walker" + std::string(sprite_paths::kFemaleSuffix) + ".act"), kBytes)
        .file(maleAccessory(kMale + "_hat.act"), kBytes)
        .file(npc("guide.act"), kBytes)
        .file("data\\sprite\\elsewhere\\thing.act", kBytes);
    PartNameLists lists;
    buildNameLists(archive.open(),
                   translations({{"poring", "Blob"}, {"zz", "Able"}, {"walker", "Walker"}, {"hat", "Hat"}}),
                   lists);

    // The order follows the display names, not the keys: "Able" comes before "Blob", so zz is
    // first.
    EXPECT_EQ(keysOf(lists.monsters), (std::vector<std::string>{"zz", "poring"}));
    EXPECT_EQ(displayNamesOf(lists.monsters), (std::vector<std::string>{"Able", "Blob"}));
    // Bodies show their key without the sex suffix but load with it.
    EXPECT_EQ(keysOf(lists.maleBodies),
              (std::vector<std::string>{"walker" + std::string(sprite_paths::kMaleSuffix), "plain"}));
    // "plain" has no sex suffix and is listed under its whole key. It comes second because capital
    // letters sort before small ones.
    EXPECT_EQ(displayNamesOf(lists.maleBodies), (std::vector<std::string>{"Walker", "plain"}));
    EXPECT_EQ(displayNamesOf(lists.femaleBodies), (std::vector<std::string>{"Walker"}));
    // Accessories show their name after the sex word and underscore.
    EXPECT_EQ(keysOf(lists.maleAccessories), (std::vector<std::string>{kMale + "_hat"}));
    EXPECT_EQ(displayNamesOf(lists.maleAccessories), (std::vector<std::string>{"Hat"}));
    EXPECT_TRUE(lists.femaleAccessories.items.empty());
    EXPECT_EQ(keysOf(lists.npcs), (std::vector<std::string>{"guide"}));
}

TEST(NameLists, SortedByDisplayNameAsUnsignedBytesAndLookedUpByIt) {
    SpriteArchive archive;
    for (const char* key : {"b", "\xb0\xa1", "a", "B"}) archive.file(monster(std::string(key) + ".act"), kBytes);
    PartNameLists lists;
    buildNameLists(archive.open(), translations(), lists);
    // The byte values are 42, 61, 62 and B0 in hexadecimal. Compared as signed characters, B0
    // would be negative and come first.
    EXPECT_EQ(keysOf(lists.monsters), (std::vector<std::string>{"B", "a", "b", "\xb0\xa1"}));
    ASSERT_NE(lookupKey(lists.monsters, "\xb0\xa1"), nullptr);
    EXPECT_EQ(*lookupKey(lists.monsters, "\xb0\xa1"), "\xb0\xa1");
    // An unknown name and an empty one both give null, so callers must check before they
    // dereference.
    EXPECT_EQ(lookupKey(lists.monsters, "c"), nullptr);
    EXPECT_EQ(lookupKey(lists.monsters, ""), nullptr);
}

TEST(NameLists, SameDisplayNameFindsTheFirstInEntryTableOrder) {
    SpriteArchive archive;
    archive.file(monster("one.act"), kBytes).file(monster("two.act"), kBytes);
    PartNameLists lists;
    buildNameLists(archive.open(), translations({{"one", "Same"}, {"two", "Same"}}), lists);
    ASSERT_NE(lookupKey(lists.monsters, "Same"), nullptr);
    // Both entries show "Same", so only the order in the archive decides, and "one" was added
    // first.
    EXPECT_EQ(*lookupKey(lists.monsters, "Same"), "one");
}

TEST(NameLists, NamesWithNothingLeftForTheKeyAreSkipped) {
    SpriteArchive archive;
    // Without its extension the first name is empty, and an empty key could not name a file.
    archive.file(monster(".act"), kBytes).file(monster("x.act"), kBytes);
    PartNameLists lists;
    buildNameLists(archive.open(), translations(), lists);
    EXPECT_EQ(keysOf(lists.monsters), (std::vector<std::string>{"x"}));
}

TEST(NameLists, LongTranslationsAreCutAtACharacterBoundary) {
    SpriteArchive archive;
    archive.file(monster("long.act"), kBytes);
    std::string text;
    for (int i = 0; i < 60; ++i) text += "\xe3\x81\x82";  // 180 bytes of "あ"
    PartNameLists lists;
    buildNameLists(archive.open(), translations({{"long", text}}), lists);
    ASSERT_EQ(lists.monsters.count(), 1);
    // 126 bytes are 42 whole characters of 3 bytes each. The lookup below must use the cut text,
    // since that is what the list holds.
    EXPECT_EQ(lists.monsters.displayName(0), text.substr(0, 126));
    ASSERT_NE(lookupKey(lists.monsters, text.substr(0, 126)), nullptr);
}

TEST(CutDisplayText, KeepsWholeCharacters) {
    EXPECT_EQ(cutDisplayText("abcdef", 4), "abcd");
    // The character takes bytes 3 to 5, so a limit of 4 would split it and it is dropped whole.
    EXPECT_EQ(cutDisplayText("ab\xe3\x81\x82", 4), "ab");       // UTF-8
    // Two-byte characters after one letter end at bytes 3 and 5. The limit of 4 falls inside the
    // second, so 3 bytes remain.
    EXPECT_EQ(cutDisplayText("a\xb0\xa1\xb0\xa1", 4), "a\xb0\xa1");  // EUC-KR
    EXPECT_EQ(cutDisplayText("short", 50), "short");
}

TEST(NameLists, HeadsAreCountedFromTheMaleHeadActFiles) {
    SpriteArchive archive;
    archive.pair(maleHead(1), {1}).pair(maleHead(2), {1}).pair(femaleHead(1), {1});
    // The third head counts despite its capital extension. The directory and the female head do
    // not, which leaves 3.
    archive.file(maleHead(3) + ".ACT", kBytes).directory(maleHead(4) + ".act");
    EXPECT_EQ(countHeads(archive.open()), 3);
}

TEST(EquipmentLists, WeaponsAndShieldsOfOneJobAndSex) {
    const std::string job = "walker";
    SpriteArchive archive;
    // Only two of these may become weapons: the SPR, the sword flash, the other sex and the other
    // job are all left out.
    archive.file(weapon(job, kMale, "1101") + ".act", kBytes)
        .file(weapon(job, kMale, "1101") + ".spr", kBytes)
        .file(weapon(job, kMale, kSwordFlash) + ".act", kBytes)
        .file(weapon(job, kMale, "bow") + ".act", kBytes)
        .file(weapon(job, kFemale, "1102") + ".act", kBytes)
        .file(weapon("other", kMale, "1103") + ".act", kBytes)
        .file(shield(job, kMale, "buckler") + ".act", kBytes)
        .file(shield(job, kFemale, "tower") + ".act", kBytes);
    NameList weapons;
    NameList shields;
    buildEquipmentLists(archive.open(), translations({{"item1101", "Wooden sword"}, {"bow", "Bow"}}), job,
                        kMale, weapons, shields);
    // "Bow" sorts before "Wooden sword". The number 1101 is translated through "item1101", while
    // "bow" is looked up as it stands.
    EXPECT_EQ(keysOf(weapons), (std::vector<std::string>{"bow", "1101"}));
    EXPECT_EQ(displayNamesOf(weapons), (std::vector<std::string>{"Bow", "Wooden sword"}));
    EXPECT_EQ(keysOf(shields), (std::vector<std::string>{"buckler"}));
}

TEST(EquipmentLists, WeaponNumberWithoutTranslationShowsTheItemKey) {
    SpriteArchive archive;
    archive.file(weapon("walker", kMale, "1201") + ".act", kBytes);
    NameList weapons;
    NameList shields;
    buildEquipmentLists(archive.open(), translations(), "walker", kMale, weapons, shields);
    // The list shows the key used for the translation, not the bare number 1201.
    EXPECT_EQ(displayNamesOf(weapons), (std::vector<std::string>{"item1201"}));
}

TEST(BodyJobAndSex, JobIsTheKeyWithoutItsSexSuffix) {
    SpriteArchive archive;
    archive.file(maleBody("walker" + std::string(sprite_paths::kMaleSuffix) + ".act"), kBytes)
        .file(maleBody("x.act"), kBytes);
    PartNameLists lists;
    buildNameLists(archive.open(), translations({{"walker", "Walker"}}), lists);
    const JobAndSex walker = bodyJobAndSex(lists, "Walker", true);
    EXPECT_EQ(walker.job, "walker");
    EXPECT_EQ(walker.sexWord, kMale);
    // A key without the suffix is the job as a whole.
    EXPECT_EQ(bodyJobAndSex(lists, "x", true).job, "x");
    // The walker exists only as a male body, so the job is empty. The sex word still follows the
    // flag, so an empty job is the sign of a failed lookup.
    const JobAndSex missing = bodyJobAndSex(lists, "Walker", false);
    EXPECT_EQ(missing.job, "");
    EXPECT_EQ(missing.sexWord, kFemale);
}

}  // namespace

}  // namespace varnol
