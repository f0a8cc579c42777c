// The parts that the opened archives hold, found by scanning the entry table
// for ACT files in the sprite directories. Each item pairs the key from which
// the sprite paths are rebuilt with the display name shown in the viewer's
// drop-down lists (the catalogue's text for the key).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varnol {

class ArchiveSet;

// The catalogue lookup: the display text of a key, or the key itself when the
// catalogue has none.
using TranslateFunction = std::function<std::string(const std::string& key)>;

// Display names longer than this are cut (at a character boundary when the
// text is UTF-8), the size of the buffers the dialog's texts were made for.
constexpr size_t kDisplayNameLimit = 127;

struct NameItem {
    std::string key;
    std::string displayName;
};

// Sorted by display name, byte by byte as unsigned characters; items with the
// same display name keep their entry-table order.
struct NameList {
    std::vector<NameItem> items;

    int count() const { return static_cast<int>(items.size()); }
    const std::string& displayName(int i) const { return items[i].displayName; }
};

struct PartNameLists {
    NameList monsters;
    NameList maleBodies;
    NameList femaleBodies;
    NameList maleAccessories;
    NameList femaleAccessories;
    NameList npcs;
};

// (Re)builds the six lists from the entry table.
void buildNameLists(const ArchiveSet& archives, const TranslateFunction& translate,
                    PartNameLists& lists);

// The number of male head ACT files: the head choices are "nothing" and the
// numbers 1 to this count, for both sexes.
int countHeads(const ArchiveSet& archives);

// (Re)builds the weapon and shield lists of one job and sex word. Weapon
// flashes are not listed.
void buildEquipmentLists(const ArchiveSet& archives, const TranslateFunction& translate,
                         const std::string& job, const std::string& sexWord, NameList& weapons,
                         NameList& shields);

// The key of the item with this display name (the first in entry-table order
// when several share it), or nullptr.
const std::string* lookupKey(const NameList& list, const std::string& displayName);

struct JobAndSex {
    std::string job;      // empty when the body is not in the list
    std::string sexWord;  // "남" or "여" (EUC-KR)
};

// The job (the body key without its "_남" or "_여") and the sex word of a body.
JobAndSex bodyJobAndSex(const PartNameLists& lists, const std::string& displayName, bool male);

// Cuts a display text to at most `limit` bytes without splitting a UTF-8
// character.
std::string cutDisplayText(const std::string& text, size_t limit);

}  // namespace varnol
