#include "mount/mount_name.h"

#include "platform/text_conversion.h"

namespace mount {
namespace {

bool needsEscape(unsigned char byte, bool keepHighBytes) {
    if (byte == '%' || byte == '/' || byte < 0x20 || byte == 0x7F) return true;
    return byte >= 0x80 && !keepHighBytes;
}

std::string escaped(const std::string& text, bool keepHighBytes) {
    static const char kHex[] = "0123456789ABCDEF";
    bool any = false;
    for (const char c : text) any = any || needsEscape(static_cast<unsigned char>(c), keepHighBytes);
    if (!any) return text;
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!needsEscape(byte, keepHighBytes)) {
            result.push_back(c);
            continue;
        }
        result += '%';
        result += kHex[byte >> 4];
        result += kHex[byte & 15];
    }
    return result;
}

}  // namespace

std::string shownComponent(const std::string& stored) {
    bool ascii = true;
    for (const char c : stored) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return escaped(stored, false);
    thread_local platform::EucKrToUtf8 converter;
    std::string utf8;
    if (converter.convert(stored, utf8)) return escaped(utf8, true);
    return escaped(stored, false);
}

}  // namespace mount
