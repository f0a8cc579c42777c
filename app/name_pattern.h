// Shell-style patterns over entry names (EUC-KR bytes): * matches any run of
// bytes, separators included; ? one character (an ASCII byte, or a two-byte
// Korean character); [abc], [a-z] and [!abc] one ASCII byte of a set; a
// backslash or a slash matches either separator. A pattern without any of
// * ? [ matches exactly one name.
#pragma once

#include <string>

namespace varnol {

bool nameMatches(const std::string& pattern, const char* name);

}  // namespace varnol
