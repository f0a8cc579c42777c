/*
 * Scans the archives' entry names for ACT files and builds the lists that pair a display name with
 * the file key behind it. Keys are cut out of the entry name by byte position, and display names
 * come from translating the key and shortening the result. buildNameLists comes first;
 * bodyJobAndSex then derives from a chosen body the job and sex word that buildEquipmentLists
 * needs. Every list is sorted by display name once filled, because lookupKey finds names by binary
 * search.
 */
#include "viewer/name_lists.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_set.h"
#include "viewer/sprite_paths.h"

namespace varnol {

namespace {

using namespace sprite_paths;

constexpr size_t kExtensionLength = 4;  // ".act"

// Compares just the last three letters; the dot is not checked, though keyFrom later removes it
// along with them.
bool endsWithActIgnoringCase(const char* name, size_t length) {
    if (length < 3) return false;
    const char* end = name + length - 3;
    return (end[0] == 'a' || end[0] == 'A') && (end[1] == 'c' || end[1] == 'C') &&
           (end[2] == 't' || end[2] == 'T');
}

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The catalogue text of a key; an empty key stays empty (looking up the empty
// text would give the catalogue's header).
std::string displayOf(const TranslateFunction& translate, const std::string& key) {
    if (key.empty()) return std::string();
    return cutDisplayText(translate(key), kDisplayNameLimit);
}

// The name from `start` on without its last four characters (the extension),
// or false when nothing would be left.
bool keyFrom(const char* name, size_t length, size_t start, std::string& key) {
    // At least one byte must be left for the key: with start 10, a length of 15 gives a one-byte
    // key and 14 gives false.
    if (length < start + kExtensionLength + 1) return false;
    key.assign(name + start, length - start - kExtensionLength);
    return true;
}

void sortByDisplayName(NameList& list) {
    // Stable, so entries with the same display name stay in archive order, and lookupKey then
    // returns the key of the earliest one.
    std::stable_sort(list.items.begin(), list.items.end(),
                     [](const NameItem& a, const NameItem& b) { return a.displayName < b.displayName; });
}

enum class PartKind { monster, maleBody, femaleBody, maleAccessory, femaleAccessory, npc };

struct PartDirectory {
    const char* prefix;
    PartKind kind;
};

// Searched in this order; the first prefix found anywhere in a name decides.
constexpr PartDirectory kPartDirectories[] = {
    {kMonsterDirectory, PartKind::monster},
    {kMaleBodyDirectory, PartKind::maleBody},
    {kFemaleBodyDirectory, PartKind::femaleBody},
    {kMaleAccessoryDirectory, PartKind::maleAccessory},
    {kFemaleAccessoryDirectory, PartKind::femaleAccessory},
    {kNpcDirectory, PartKind::npc},
};

NameList& listOf(PartNameLists& lists, PartKind kind) {
    switch (kind) {
        case PartKind::monster: return lists.monsters;
        case PartKind::maleBody: return lists.maleBodies;
        case PartKind::femaleBody: return lists.femaleBodies;
        case PartKind::maleAccessory: return lists.maleAccessories;
        case PartKind::femaleAccessory: return lists.femaleAccessories;
        case PartKind::npc: break;
    }
    return lists.npcs;
}

// What the display name of a part is made from.
std::string displaySource(PartKind kind, const std::string& key) {
    switch (kind) {
        case PartKind::maleBody:
            // The three bytes removed are the whole suffix; a key without it is shown as it is.
            return endsWith(key, kMaleSuffix) ? key.substr(0, key.size() - 3) : key;
        case PartKind::femaleBody:
            return endsWith(key, kFemaleSuffix) ? key.substr(0, key.size() - 3) : key;
        case PartKind::maleAccessory:
        case PartKind::femaleAccessory:
            // The sex word and an underscore start every accessory name.
            return key.size() > 3 ? key.substr(3) : std::string();
        case PartKind::monster:
        case PartKind::npc: break;
    }
    return key;
}

size_t nameLength(const char* name) {
    // The search is bounded because a name may fill its whole field with no closing zero; the
    // length is then the field's size.
    const void* end = std::memchr(name, 0, ENTRY_FILENAME_LEN);
    return end == nullptr ? ENTRY_FILENAME_LEN : static_cast<const char*>(end) - name;
}

// Checks only that each lead byte is followed by the right number of continuation bytes. That is
// enough to choose how cutDisplayText cuts; it does not reject overlong forms or surrogates.
bool isUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
        } else {
            return false;
        }
        // A sequence that runs past the end fails here, before the loop below could read beyond
        // the text. Since i is less than the size, the subtraction cannot wrap.
        if (extra > text.size() - i - 1) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string cutDisplayText(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    // The text is longer than the limit, so text[cut] exists. Stepping back while the first
    // dropped byte is a continuation byte keeps characters whole: two three-byte characters with a
    // limit of 4 are cut to 3 bytes.
    size_t cut = limit;
    if (isUtf8(text)) {
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) >> 6) == 2) --cut;
        return text.substr(0, cut);
    }
    // A double-byte text (an untranslated EUC-KR key): whole characters only.
    size_t i = 0;
    while (i < limit) {
        // A byte of 0x80 or more is taken as the first of a pair. With a limit of 5, a text of
        // such pairs is cut to 4 bytes, because the third pair would end at 6.
        const size_t width = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
        if (i + width > limit) break;
        i += width;
    }
    return text.substr(0, i);
}

void buildNameLists(const ArchiveSet& archives, const TranslateFunction& translate,
                    PartNameLists& lists) {
    // Starting afresh keeps a second call from adding duplicates. Key pointers that lookupKey gave
    // out for the old lists are no longer valid.
    lists = PartNameLists{};
    const int count = archives.entryCount();
    for (int i = 0; i < count; ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (isDirectory(entry)) continue;
        const size_t length = nameLength(entry.name);
        if (!endsWithActIgnoringCase(entry.name, length)) continue;
        const std::string name(entry.name, length);
        for (const PartDirectory& directory : kPartDirectories) {
            if (name.find(directory.prefix) == std::string::npos) continue;
            std::string key;
            if (keyFrom(entry.name, length, std::strlen(directory.prefix), key)) {
                NameItem item{key, displayOf(translate, displaySource(directory.kind, key))};
                listOf(lists, directory.kind).items.push_back(std::move(item));
            }
            // One entry joins at most one list; a matching directory ends the search even when the
            // name was too short to give a key.
            break;
        }
    }
    for (NameList* list : {&lists.monsters, &lists.maleBodies, &lists.femaleBodies,
                           &lists.maleAccessories, &lists.femaleAccessories, &lists.npcs}) {
        sortByDisplayName(*list);
    }
}

int countHeads(const ArchiveSet& archives) {
    int heads = 0;
    const int count = archives.entryCount();
    for (int i = 0; i < count; ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (isDirectory(entry)) continue;
        const size_t length = nameLength(entry.name);
        if (!endsWithActIgnoringCase(entry.name, length)) continue;
        // Only the male directory is counted, so female head files do not add to the number.
        if (std::string(entry.name, length).find(kMaleHeadDirectory) != std::string::npos) ++heads;
    }
    return heads;
}

// Takes each entry below the job's weapon or shield directory whose remaining name holds both the
// job and the sex word, and cuts the key out behind them. Both lists are replaced, so this has to
// run again whenever the body's job or sex changes.
void buildEquipmentLists(const ArchiveSet& archives, const TranslateFunction& translate,
                         const std::string& job, const std::string& sexWord, NameList& weapons,
                         NameList& shields) {
    weapons = NameList{};
    shields = NameList{};
    const std::string weaponDirectory = std::string(kHumanDirectory) + job + "\\";
    const std::string shieldDirectory = std::string(kShieldDirectory) + job + "\\";
    // The key follows the job, an underscore, the two-byte sex word and
    // another underscore.
    const size_t keyOffset = job.size() + 4;

    const int count = archives.entryCount();
    for (int i = 0; i < count; ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (isDirectory(entry)) continue;
        const size_t length = nameLength(entry.name);
        const std::string name(entry.name, length);
        if (name.find("act") == std::string::npos) continue;

        const bool weapon = name.find(weaponDirectory) != std::string::npos;
        if (!weapon && name.find(shieldDirectory) == std::string::npos) continue;
        const size_t directoryLength = weapon ? weaponDirectory.size() : shieldDirectory.size();
        if (length < directoryLength) continue;
        const std::string rest = name.substr(directoryLength);
        // Without the sex word test, files for the other sex in the same directory would join the
        // list.
        if (rest.find(job) == std::string::npos || rest.find(sexWord) == std::string::npos) continue;
        std::string key;
        // For a six-byte job the key starts ten bytes after the directory: six for the job, one
        // underscore, two for the sex word and another underscore.
        if (!keyFrom(entry.name, length, directoryLength + keyOffset, key)) continue;

        if (!weapon) {
            shields.items.push_back({key, displayOf(translate, key)});
        } else if (sprite_paths::leadingNumber(key) != 0) {
            // Numbered weapons are translated under their item text, so key 1101 is looked up as
            // item1101. The stored key stays without the prefix, since file paths are built from
            // it.
            weapons.items.push_back({key, displayOf(translate, "item" + key)});
        } else if (key.find(kFlashWord) == std::string::npos) {
            // Unnumbered keys with the flash word are left out: a flash is loaded along with its
            // weapon, not chosen by itself.
            weapons.items.push_back({key, displayOf(translate, key)});
        }
    }
    sortByDisplayName(weapons);
    sortByDisplayName(shields);
}

const std::string* lookupKey(const NameList& list, const std::string& displayName) {
    // Needs the list in the byte order sortByDisplayName leaves; in an unsorted list, names that
    // are present could be missed.
    const auto found = std::lower_bound(
        list.items.begin(), list.items.end(), displayName,
        [](const NameItem& item, const std::string& name) { return item.displayName < name; });
    // The search stops at the first name not less than the wanted one, which may be a different
    // name, so equality is checked separately. The returned pointer refers into the list and lasts
    // only until the list is changed.
    if (found == list.items.end() || found->displayName != displayName) return nullptr;
    return &found->key;
}

JobAndSex bodyJobAndSex(const PartNameLists& lists, const std::string& displayName, bool male) {
    JobAndSex result;
    // Set before the lookup, so the sex word is filled in even when the body is unknown.
    result.sexWord = sexWord(male);
    const std::string* key = lookupKey(male ? lists.maleBodies : lists.femaleBodies, displayName);
    if (key == nullptr) return result;
    result.job = *key;
    // Drops an underscore and the two bytes after it, so a key of knight, underscore and a
    // two-byte sex word gives knight. A key without an underscore in that place is the job as it
    // stands. The size test comes first because the unsigned subtraction would wrap on a shorter
    // key.
    if (result.job.size() >= 3 && result.job[result.job.size() - 3] == '_') {
        result.job.resize(result.job.size() - 3);
    }
    return result;
}

}  // namespace varnol
