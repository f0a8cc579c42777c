/*
 * Each public function picks the encoding on the other side of EUC-KR and goes through one of two
 * helpers to platform::convertText, whose result is returned unchanged.
 */
#include "codecs/charset.h"

#include <cerrno>

#include "platform/text_conversion.h"

namespace varnol {

namespace {

using platform::TextEncoding;

// Counts the terminator itself, so source[sourceLength] must be a readable zero: "AB" with length
// 2 passes 3 bytes and yields 6 in UTF-16LE.
int fromEucKr(TextEncoding to, char* destination, size_t capacity, const char* source, size_t sourceLength) {
    size_t written;
    return platform::convertText(TextEncoding::eucKr, to, source, sourceLength + 1, destination, capacity, written);
}

// Takes inLength as the full byte count, terminator included, since that terminator is two bytes
// in UTF-16 but one in UTF-8.
int toEucKr(TextEncoding from, char* destination, size_t capacity, const char* source, size_t inLength) {
    size_t written;
    // The size in written is dropped, so callers depend on the converted terminator to find the
    // end.
    return platform::convertText(from, TextEncoding::eucKr, source, inLength, destination, capacity, written);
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
    // The + 1 covers the terminator, which toEucKr does not add.
    return toEucKr(TextEncoding::utf8, destination, capacity, source, sourceLength + 1);
}

int eucKrToLocale(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return fromEucKr(TextEncoding::locale, destination, capacity, source, sourceLength);
}

int localeToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return toEucKr(TextEncoding::locale, destination, capacity, source, sourceLength + 1);
}

}  // namespace varnol
