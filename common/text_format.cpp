/*
 * Formats into a stack buffer first and runs vsnprintf again, into the string itself, only when
 * the returned length does not fit.
 */
#include "common/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace varnol {

std::string formatText(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    char small[512];
    va_list copy;
    // The first vsnprintf uses up its list, so it gets a copy and arguments stays fresh for the
    // second.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(small, sizeof small, pattern, copy);
    va_end(copy);
    std::string text;
    if (length < 0) {
        text = pattern;  // a pattern the C library can not format: shown as it stands
    } else if (static_cast<size_t>(length) < sizeof small) {
        text.assign(small, static_cast<size_t>(length));
    } else {
        // The extra byte holds vsnprintf's terminator and is cut off again below.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), pattern, arguments);
        text.resize(static_cast<size_t>(length));
    }
    va_end(arguments);
    return text;
}

}  // namespace varnol
