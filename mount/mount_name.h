// The names the mount shows for the components of entry names. A component
// that converts from EUC-KR is shown in UTF-8; one that does not keeps its
// ASCII bytes and shows every other byte as %XX. In both forms '%' is shown
// as %25, '/' as %2F and control bytes as %XX, so that two different stored
// components never get the same name and every name maps back to the
// stored bytes: a name with a byte above 0x7F (after the %XX are undone) was
// converted, any other name is the stored bytes themselves.
#pragma once

#include <string>

namespace varnol::mount {

std::string shownComponent(const std::string& stored);

}  // namespace varnol::mount
