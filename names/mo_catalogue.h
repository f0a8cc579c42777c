// A reader of compiled message catalogues (the .mo format of gettext), used
// on every system: the catalogue file answers the same lookups whatever the
// user's locale, with no Japanese locale installed and where the tool chain
// has no gettext library.
//
// A file holds a header of 32-bit integers in the byte order of its magic
// number (0x950412de), two tables of (length, offset) pairs, one for the
// original strings and one for their translations, and the strings, each
// followed by a NUL byte. The reader checks every length and offset against
// the file before it uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnol {

struct MoEntry {
    uint32_t keyOffset;
    uint32_t keyLength;  // up to the first NUL of the original (a plural form follows it)
    uint32_t textOffset;
    uint32_t textLength; // up to the first NUL of the translation (the singular)
};

struct MoCatalogue {
    std::string bytes;             // the whole file
    std::vector<MoEntry> entries;  // sorted by key bytes; equal keys in file order
};

// Reads a catalogue from the bytes of a .mo file. False (and catalogue left
// empty) when the bytes are not a well-formed catalogue, or when its header
// names a character set other than UTF-8: lookups hand back UTF-8.
bool readMoCatalogue(std::string bytes, MoCatalogue& catalogue);

// The translation of key (NUL-terminated, valid while the catalogue lives),
// or null when the catalogue has none. The empty key (the header) is never
// translated.
const char* findTranslation(const MoCatalogue& catalogue, const std::string& key);

}  // namespace varnol
