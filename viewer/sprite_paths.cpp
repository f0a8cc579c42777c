/*
 * Turns keys, job and sex words and item numbers into archive paths or pieces of them. Most
 * results are joined from fixed directories and the given text, while two constant tables cover
 * weapon flashes, chosen by number range, and monsters that borrow another's SPR. The functions
 * keep no state between calls and do not look into the archives, so a returned path may name no
 * entry. Text is handled as raw bytes throughout.
 */
#include "viewer/sprite_paths.h"

#include <climits>
#include <cstdio>

namespace varnol::sprite_paths {

namespace {

// Both ends belong to the range. The ranges in the table do not overlap, so the search order does
// not change the result.
struct FlashRange {
    int first;
    int last;
    const char* suffix;
};

// Item number ranges and their flash suffixes, searched in this order.
constexpr FlashRange kFlashRanges[] = {
    {1101, 1145, "\xb0\xcb_\xb0\xcb\xb1\xa4"},              // 검_검광, swords
    {1201, 1242, "\xb4\xdc\xb0\xcb_\xb0\xcb\xb1\xa4"},      // 단검_검광, daggers
    {1301, 1306, "\xb5\xb5\xb3\xa2_\xb0\xcb\xb1\xa4"},      // 도끼_검광, axes
    {1351, 1369, "\xb5\xb5\xb3\xa2_\xb0\xcb\xb1\xa4"},
    {1401, 1417, "\xc3\xa2_\xb0\xcb\xb1\xa4"},              // 창_검광, spears
    {1451, 1471, "\xc3\xa2_\xb0\xcb\xb1\xa4"},
    {1472, 1473, "\xb7\xd4\xb5\xe5_\xb0\xcb\xb1\xa4"},      // 롯드_검광, rods
    {1601, 1615, "\xb7\xd4\xb5\xe5_\xb0\xcb\xb1\xa4"},
    {1501, 1531, "\xc5\xac\xb7\xb4_\xb0\xcb\xb1\xa4"},      // 클럽_검광, clubs
    {1801, 1814, "\xb3\xca\xc5\xac_\xb0\xcb\xb1\xa4"},      // 너클_검광, knuckles
};

// The file name carries its own extension and is appended to the monster directory as it stands,
// whereas the key has neither directory nor extension.
struct MonsterSpr {
    const char* key;
    const char* sprFile;
};

// Monster keys whose ACT uses another monster's SPR. Keys are compared whole.
constexpr MonsterSpr kSharedMonsterSprs[] = {
    {"baphomet_\xbb\xc1\xb4\xd9\xb1\xb8\xb8\xf0\xc0\xda", "baphomet_.spr"},  // 뼉다구모자
    {"bon_gun_\xbf\xb5\xc8\xaf\xb5\xb5\xbb\xe7\xb0\xcb", "bon_gun.spr"},     // 영환도사검
    {"chocho_\xb9\xe6\xb5\xb6\xb8\xe9", "chocho.spr"},                       // 방독면
    {"desert_wolf_b_\xbf\xec\xc1\xd6\xba\xb9\xb8\xd3\xb8\xae", "desert_wolf_b.spr"},  // 우주복머리
    {"deviruchi_\xc1\xa5\xb2\xc0\xc1\xf6", "deviruchi.spr"},                 // 젖꼭지
    {"dokebi_\xbe\xc6\xc8\xc4\xb7\xce\xb8\xd3\xb8\xae", "dokebi.spr"},       // 아후로머리
    {"isis_\xc5\xac\xb7\xb9\xbf\xc0\xc6\xc4\xc6\xae\xb6\xf3\xb8\xd3\xb8\xae\xb6\xec",
     "isis.spr"},                                                            // 클레오파트라머리띠
    {"lunatic_\xb8\xae\xba\xbb", "lunatic.spr"},                             // 리본
    {"munak_\xbf\xe4\xbc\xfa\xba\xc0", "munak.spr"},                         // 요술봉
    {"ork_warrior_\xb2\xc9", "ork_warrior.spr"},                             // 꽃
    {"pecopeco_\xb3\xbf\xba\xf1", "pecopeco.spr"},                           // 냄비
    {"petit_\xba\xb0", "petit.spr"},                                         // 별
    {"picky_\xbe\xcb\xb2\xae\xc1\xfa", "picky.spr"},                         // 알껍질
    {"poring_\xc3\xa5\xb0\xa1\xb9\xe6", "poring.spr"},                       // 책가방
    {"rocker_\xb8\xde\xb6\xd1\xb1\xe2\xbe\xc8\xb0\xe6", "rocker.spr"},       // 메뚜기안경
    {"savage_babe_\xb7\xb9\xc0\xcc\xbd\xba", "savage_babe.spr"},             // 레이스
    {"smokie_\xb8\xd3\xc7\xc3\xb7\xaf", "smokie.spr"},                       // 머플러
    {"sohee_\xb9\xe6\xbf\xef", "sohee.spr"},                                 // 방울
    {"spore_\xbf\xf8\xc1\xd6\xb9\xce\xc4\xa1\xb8\xb6", "spore.spr"},         // 원주민치마
    {"yoyo_\xb8\xd3\xb8\xae\xb6\xec", "yoyo.spr"},                           // 머리띠
};

// The span from tab to carriage return also takes in line feed, vertical tab and form feed. Plain
// comparisons stay well defined for bytes above 0x7F, which are negative where char is signed.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Reading stops at the first character that is not a digit, so "1101_x" gives 1101 and "x1101"
// gives 0.
int leadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once the value has passed INT_MAX, further digits are stepped over without being added,
        // so a long row of digits cannot overflow the 64-bit value and the limits below still
        // apply.
        if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
    }
    // The sign is applied before the limits are checked, so -2147483648 comes through exactly.
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

const char* weaponFlashSuffix(int itemNumber) {
    for (const FlashRange& range : kFlashRanges) {
        // For example, 1472 misses the range ending at 1471 and matches the next one, while 1146
        // falls in a gap and gets the empty text.
        if (itemNumber >= range.first && itemNumber <= range.last) return range.suffix;
    }
    return "";
}

std::string monsterSprPath(const std::string& key) {
    for (const MonsterSpr& shared : kSharedMonsterSprs) {
        if (key == shared.key) return std::string(kMonsterDirectory) + shared.sprFile;
    }
    // A key without a row of its own names its SPR directly: "poring" gives "poring.spr" in the
    // monster directory.
    return std::string(kMonsterDirectory) + key + ".spr";
}

std::string equipmentStem(const char* base, const std::string& job, const std::string& sex) {
    // The job appears twice, as the folder and as the start of the file name. The closing
    // underscore lets the rest of the name be appended directly.
    return std::string(base) + job + "\\" + job + "_" + sex + "_";
}

std::string headPath(int number, bool male) {
    // The longest int takes 11 characters, so with the underscore, the two-byte sex word and the
    // terminator 15 bytes are enough. The result has no file extension.
    char name[32];
    std::snprintf(name, sizeof name, "%d_%s", number, sexWord(male));
    return std::string(male ? kMaleHeadDirectory : kFemaleHeadDirectory) + name;
}

}  // namespace varnol::sprite_paths
