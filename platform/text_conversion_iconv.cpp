#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

#include "platform/text_conversion.h"

namespace platform {

namespace {

const char* iconvName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::eucKr: return "EUC-KR";
    case TextEncoding::utf8: return "UTF-8";
    case TextEncoding::utf16le: return "UTF-16LE";
    case TextEncoding::locale: return nl_langinfo(CODESET);
    }
    return "";
}

}  // namespace

int convertText(TextEncoding from, TextEncoding to, const char* source, size_t length,
                char* destination, size_t capacity, size_t& written) {
    written = 0;
    iconv_t converter = iconv_open(iconvName(to), iconvName(from));
    if (converter == reinterpret_cast<iconv_t>(-1)) return -1;

    // iconv takes a non-const input pointer but never writes through it.
    char* input = const_cast<char*>(source);
    size_t inLeft = length;
    char* output = destination;
    size_t outLeft = capacity;
    int result = 0;
    if (iconv(converter, &input, &inLeft, &output, &outLeft) == static_cast<size_t>(-1)) {
        result = errno != 0 ? errno : -1;
    } else if (inLeft != 0) {
        result = -1;
    }
    iconv_close(converter);
    written = capacity - outLeft;
    return result;
}

}  // namespace platform
