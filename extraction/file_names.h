// Names on disk for Unicode names: the file system takes UTF-8 names, entry
// names are EUC-KR. Both return false when the name does not convert.
#pragma once

#include <string>

namespace varnol {

bool nativeNameFromEucKr(const std::string& eucKr, std::string& native);
bool eucKrFromNativeName(const std::string& native, std::string& eucKr);

// The output name of entry number when entries are extracted by number:
// the number and the last four bytes of the entry's name, kept one component
// of a path: every byte there that the file system takes for a separator
// becomes '_' (number 17 and the name data\a\ab give 17a\ab on POSIX,
// 17a_ab on Windows).
std::string numberedFileName(int number, const std::string& entryName);

}  // namespace varnol
