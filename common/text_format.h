// printf into a string.
#pragma once

#include <string>

namespace varnol {

#if defined(__GNUC__) || defined(__clang__)
// The attribute lets the compiler check the arguments against the pattern.
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
#else
std::string formatText(const char* pattern, ...);
#endif

}  // namespace varnol
