// How a stored name is shown (Easy mode's tree labels, the dialogs' fields,
// the viewer's lists): the catalogue's display name of a name
// component, or, where the catalogue has none, the component itself made
// readable: EUC-KR converted to UTF-8, and bytes that do not convert written
// as %XX. Labels are UTF-8 and are also the names that extraction gives
// files and folders.
#pragma once

#include <string>

namespace varnol::names {

// A directory component's label.
std::string directoryLabel(const std::string& component);
// A file name's label: the catalogue's name for the file name without its
// last four bytes (".spr" and the like), followed by those four bytes.
std::string fileLabel(const std::string& fileName);
// Raw bytes (EUC-KR) as UTF-8 for display.
std::string displayText(const std::string& raw);
// The same, with the ASCII bytes named in also written as %XX too (with '%'
// among them, every text maps back to its bytes). Safe on any thread.
std::string displayTextEscaping(const std::string& raw, const char* also);

}  // namespace varnol::names
