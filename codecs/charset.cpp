#include "codecs/charset.h"

#include <cerrno>

#include "platform/text_conversion.h"

namespace {

using platform::TextEncoding;

bool hasC1Byte(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 && byte <= 0x9F) return true;
    }
    return false;
}

int fromEucKr(TextEncoding to, char* destination, size_t capacity, const char* source, size_t sourceLength) {
    if (hasC1Byte(source, sourceLength)) return EILSEQ;
    size_t written;
    return platform::convertText(TextEncoding::eucKr, to, source, sourceLength + 1, destination, capacity, written);
}

int toEucKr(TextEncoding from, char* destination, size_t capacity, const char* source, size_t inLength) {
    size_t written;
    const int result = platform::convertText(from, TextEncoding::eucKr, source, inLength, destination, capacity, written);
    if (result != 0) return result;
    return hasC1Byte(destination, written) ? EILSEQ : 0;
}

}  // namespace

int eucKrToUtf16(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return fromEucKr(TextEncoding::utf16le, destination, capacity, source, sourceLength);
}

int utf16ToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    // The caller's length already counts the 16-bit terminator.
    return toEucKr(TextEncoding::utf16le, destination, capacity, source, sourceLength);
}

int eucKrToUtf8(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return fromEucKr(TextEncoding::utf8, destination, capacity, source, sourceLength);
}

int utf8ToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return toEucKr(TextEncoding::utf8, destination, capacity, source, sourceLength + 1);
}

int eucKrToLocale(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return fromEucKr(TextEncoding::locale, destination, capacity, source, sourceLength);
}

int localeToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return toEucKr(TextEncoding::locale, destination, capacity, source, sourceLength + 1);
}
