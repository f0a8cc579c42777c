/*
 * Converts through one iconv descriptor that the constructor opens, each convert call reuses and
 * the destructor closes, so one object must not serve two threads at once.
 */
#include "platform/text_conversion.h"

#include <iconv.h>

namespace platform {

EucKrToUtf8::EucKrToUtf8() : descriptor_(iconv_open("UTF-8", "EUC-KR")) {}

EucKrToUtf8::~EucKrToUtf8() {
    if (descriptor_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(descriptor_));
}

bool EucKrToUtf8::convert(const std::string& eucKr, std::string& utf8) {
    if (descriptor_ == reinterpret_cast<void*>(-1)) return false;
    const auto converter = static_cast<iconv_t>(descriptor_);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // initial state
    utf8.assign(eucKr.size() * 2 + 4, '\0');  // a two-byte EUC-KR character is at most three UTF-8 bytes
    char* in = const_cast<char*>(eucKr.data());
    size_t inLeft = eucKr.size();
    char* out = utf8.data();
    size_t outLeft = utf8.size();
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    // Cuts the unused tail: two Hangul, 4 bytes in, get a 12-byte buffer, fill 6 and leave outLeft
    // at 6.
    utf8.resize(utf8.size() - outLeft);
    return true;
}

}  // namespace platform
