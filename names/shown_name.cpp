/*
 * Turns stored name bytes into labels. The two label functions ask the catalogue first and fall
 * back to displayText, which converts what is not ASCII and escapes what cannot be shown.
 * Catalogue texts are used as they are, without escaping.
 */
#include "names/shown_name.h"

#include <cstring>

#include "names/catalogue.h"
#include "platform/text_conversion.h"

namespace varnol::names {
namespace {

constexpr size_t kExtensionLength = 4;

// Control characters always, bytes above ASCII unless they are UTF-8 that
// the conversion produced, and the ASCII bytes of also become %XX.
bool needsEscape(unsigned char byte, bool keepHighBytes, const char* also) {
    // strchr also finds the list's own terminating NUL, so byte 0 is kept out of this test; the
    // range test below escapes it anyway.
    if (byte != 0 && std::strchr(also, byte) != nullptr) return true;
    return !((byte >= 0x20 && byte < 0x7F) || (byte >= 0x80 && keepHighBytes));
}

std::string escaped(const std::string& text, bool keepHighBytes, const char* also) {
    static const char kHex[] = "0123456789ABCDEF";
    bool any = false;
    for (const char c : text) any = any || needsEscape(static_cast<unsigned char>(c), keepHighBytes, also);
    if (!any) return text;
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!needsEscape(byte, keepHighBytes, also)) {
            result.push_back(c);
        } else {
            result += '%';
            // The high four bits come first: a line feed, 0x0A, becomes "%0A".
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        }
    }
    return result;
}

}  // namespace

std::string displayText(const std::string& raw) { return displayTextEscaping(raw, ""); }

std::string displayTextEscaping(const std::string& raw, const char* also) {
    bool ascii = true;
    for (const char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return escaped(raw, false, also);
    // One converter per thread, so calls on different threads do not share its state.
    thread_local platform::EucKrToUtf8 converter;
    std::string utf8;
    if (converter.convert(raw, utf8)) return escaped(utf8, true, also);
    // A failed conversion drops its output and escapes every high byte of raw, even those in valid
    // pairs.
    return escaped(raw, false, also);
}

std::string directoryLabel(const std::string& component) {
    bool found = false;
    const char* text = catalogue::lookup(component.c_str(), &found);
    return found ? std::string(text) : displayText(component);
}

std::string fileLabel(const std::string& fileName) {
    // A name of four bytes or fewer would leave an empty key, or make the subtraction below wrap.
    // "tile.spr" gives the key "tile".
    if (fileName.size() <= kExtensionLength) return displayText(fileName);
    const std::string key = fileName.substr(0, fileName.size() - kExtensionLength);
    bool found = false;
    const char* text = catalogue::lookup(key.c_str(), &found);
    if (!found) return displayText(fileName);
    return text + displayText(fileName.substr(fileName.size() - kExtensionLength));
}

}  // namespace varnol::names
