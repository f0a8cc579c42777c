// Where the game's character sprites live inside the archives. Every Korean
// word below is written as its EUC-KR bytes, exactly as the archives' entry
// names hold it (the UTF-8 form is in the comment); paths use backslashes.
#pragma once

#include <string>

namespace varnol::sprite_paths {

// "data\sprite\몬스터\"
inline constexpr char kMonsterDirectory[] = "data\\sprite\\\xb8\xf3\xbd\xba\xc5\xcd\\";
// "data\sprite\인간족\몸통\남\" and "...\여\"
inline constexpr char kMaleBodyDirectory[] =
    "data\\sprite\\\xc0\xce\xb0\xa3\xc1\xb7\\\xb8\xf6\xc5\xeb\\\xb3\xb2\\";
inline constexpr char kFemaleBodyDirectory[] =
    "data\\sprite\\\xc0\xce\xb0\xa3\xc1\xb7\\\xb8\xf6\xc5\xeb\\\xbf\xa9\\";
// "data\sprite\인간족\머리통\남\" and "...\여\"
inline constexpr char kMaleHeadDirectory[] =
    "data\\sprite\\\xc0\xce\xb0\xa3\xc1\xb7\\\xb8\xd3\xb8\xae\xc5\xeb\\\xb3\xb2\\";
inline constexpr char kFemaleHeadDirectory[] =
    "data\\sprite\\\xc0\xce\xb0\xa3\xc1\xb7\\\xb8\xd3\xb8\xae\xc5\xeb\\\xbf\xa9\\";
// "data\sprite\악세사리\남\" and "...\여\"
inline constexpr char kMaleAccessoryDirectory[] =
    "data\\sprite\\\xbe\xc7\xbc\xbc\xbb\xe7\xb8\xae\\\xb3\xb2\\";
inline constexpr char kFemaleAccessoryDirectory[] =
    "data\\sprite\\\xbe\xc7\xbc\xbc\xbb\xe7\xb8\xae\\\xbf\xa9\\";
// "data\sprite\npc\"
inline constexpr char kNpcDirectory[] = "data\\sprite\\npc\\";
// "data\sprite\인간족\": each job's weapons lie in a folder named after the job
inline constexpr char kHumanDirectory[] = "data\\sprite\\\xc0\xce\xb0\xa3\xc1\xb7\\";
// "data\sprite\방패\": each job's shields likewise
inline constexpr char kShieldDirectory[] = "data\\sprite\\\xb9\xe6\xc6\xd0\\";
// "data\wav\": the sounds that animation events name
inline constexpr char kSoundDirectory[] = "data\\wav\\";

// The sex words "남" (male) and "여" (female).
inline constexpr char kMaleWord[] = "\xb3\xb2";
inline constexpr char kFemaleWord[] = "\xbf\xa9";
// "_남" and "_여", the end of a body key.
inline constexpr char kMaleSuffix[] = "_\xb3\xb2";
inline constexpr char kFemaleSuffix[] = "_\xbf\xa9";
// "검광", the weapon flash (the slash trail drawn with a weapon).
inline constexpr char kFlashWord[] = "\xb0\xcb\xb1\xa4";
// "_검광", appended to a weapon's path for the flash of a weapon without an
// item number.
inline constexpr char kFlashSuffix[] = "_\xb0\xcb\xb1\xa4";

inline const char* sexWord(bool male) { return male ? kMaleWord : kFemaleWord; }

// The number that a key starts with, read as the C library's decimal
// conversion reads it (leading white space, a sign, digits; 0 when there are
// none), kept within the range of int.
int leadingNumber(const std::string& text);

// The flash suffix ("검_검광" for swords and so on) of a weapon item number,
// or an empty text for a number that has none.
const char* weaponFlashSuffix(int itemNumber);

// The SPR path of a monster: some monsters wearing a headgear have their own
// ACT but share the plain monster's SPR.
std::string monsterSprPath(const std::string& key);

// The directory part that the weapon and shield paths of a job share:
// "<base><job>\<job>_<sex>_".
std::string equipmentStem(const char* base, const std::string& job, const std::string& sex);

// Head file names: "<number>_남" or "<number>_여" in the head directory.
std::string headPath(int number, bool male);

}  // namespace varnol::sprite_paths
