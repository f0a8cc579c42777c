#include "archive/charset.h"

#include <cerrno>
#include <iconv.h>

namespace {

// EUC-KR proper has only ASCII below 0x80 and byte pairs from 0xA1 to 0xFE.
// The C library's EUC-KR converter passes the bytes 0x80 to 0x9F through as
// C1 control characters, in both directions, so the lead byte of a pair that
// exists only in the wider Korean code page (0x81 0x41, say) would convert
// without complaint. Those bytes are refused here instead.
bool hasC1Byte(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 && byte <= 0x9F) return true;
    }
    return false;
}

// Converts inLength bytes of source in one go. Returns 0 when every byte was
// converted, otherwise the iconv error (EILSEQ, EINVAL or E2BIG) or -1 when
// the converter cannot be opened. *written receives the bytes produced.
int convert(const char* toCode, const char* fromCode, char* destination, size_t capacity,
            const char* source, size_t inLength, size_t* written) {
    *written = 0;
    iconv_t converter = iconv_open(toCode, fromCode);
    if (converter == reinterpret_cast<iconv_t>(-1)) return -1;

    // iconv takes a non-const input pointer but never writes through it.
    char* input = const_cast<char*>(source);
    size_t inLeft = inLength;
    char* output = destination;
    size_t outLeft = capacity;
    int result = 0;
    if (iconv(converter, &input, &inLeft, &output, &outLeft) == static_cast<size_t>(-1)) {
        result = errno != 0 ? errno : -1;
    } else if (inLeft != 0) {
        result = -1;
    }
    iconv_close(converter);
    *written = capacity - outLeft;
    return result;
}

int fromEucKr(const char* toCode, char* destination, size_t capacity, const char* source,
              size_t sourceLength) {
    if (hasC1Byte(source, sourceLength)) return EILSEQ;
    size_t written;
    return convert(toCode, "EUC-KR", destination, capacity, source, sourceLength + 1, &written);
}

int toEucKr(const char* fromCode, char* destination, size_t capacity, const char* source,
            size_t inLength) {
    size_t written;
    const int result = convert("EUC-KR", fromCode, destination, capacity, source, inLength, &written);
    if (result != 0) return result;
    return hasC1Byte(destination, written) ? EILSEQ : 0;
}

}  // namespace

int eucKrToUtf16(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return fromEucKr("UTF-16LE", destination, capacity, source, sourceLength);
}

int utf16ToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    // The caller's length already counts the 16-bit terminator.
    return toEucKr("UTF-16LE", destination, capacity, source, sourceLength);
}

int eucKrToUtf8(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return fromEucKr("UTF-8", destination, capacity, source, sourceLength);
}

int utf8ToEucKr(char* destination, size_t capacity, const char* source, size_t sourceLength) {
    return toEucKr("UTF-8", destination, capacity, source, sourceLength + 1);
}
