// The one rule that turns a stored entry name into path components. Stored
// names are outside input: whatever they hold, what comes out of here never
// climbs above the folder it is put in.
//
// The name is split at every backslash and, unless the caller keeps slashes
// inside components (the mount shows them escaped), at every slash. With
// characterWise the backslashes are looked for character by character in the
// locale's multibyte encoding, so that a trail byte equal to one is never
// taken for a separator (slashes are never a trail byte there).
// - A ".." component refuses the whole name: it is never turned into a path.
// - Empty and "." components are dropped, so a leading separator never makes
//   a name absolute, and "a\\.\\b" is "a\\b".
// - When the last component was dropped ("a\\b\\", "a\\."), the name ends in
//   a folder: it has no file name of its own.
// A single name that must stay one component where it is put (a label Easy
// mode shows) is safe when the rule gives exactly that name back.
#pragma once

#include <string_view>
#include <vector>

namespace varnol {

struct NameSeparators {
    bool slash = true;           // '/' separates too (it always does on a file system)
    bool characterWise = false;  // backslashes found character-wise in the locale's encoding
};

struct NameComponents {
    std::vector<std::string_view> components;  // views into the name
    bool endsInFolder = false;                 // the last component was dropped: no file name
};

// The components of name; false, with none, when it has a ".." component.
bool splitStoredName(std::string_view name, const NameSeparators& separators, NameComponents& out);

// True when name is one component by the rule above: not empty, not "." or
// "..", and without a slash or a backslash.
bool isSingleSafeComponent(std::string_view name);

}  // namespace varnol
