#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

#include "platform/text_conversion.h"

namespace varnol::platform {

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
    // iconv passes bytes 0x80 to 0x9F through as C1 controls; they are no
    // part of EUC-KR proper, which both ends of a conversion keep to.
    if (from == TextEncoding::eucKr) {
        if (const int error = eucKrProperError(source, length)) return error;
    }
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
    if (result == 0 && to == TextEncoding::eucKr && eucKrProperError(destination, written) != 0) result = EILSEQ;
    return result;
}

}  // namespace varnol::platform

namespace varnol::platform {

EucKrToUtf8::EucKrToUtf8() : descriptor_(iconv_open("UTF-8", "EUC-KR")) {}

EucKrToUtf8::~EucKrToUtf8() {
    if (descriptor_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(descriptor_));
}

bool EucKrToUtf8::convert(const std::string& eucKr, std::string& utf8) {
    if (descriptor_ == reinterpret_cast<void*>(-1)) return false;
    if (eucKrProperError(eucKr.data(), eucKr.size()) != 0) return false;
    const auto converter = static_cast<iconv_t>(descriptor_);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // initial state
    utf8.assign(eucKr.size() * 2 + 4, '\0');  // a two-byte EUC-KR character is at most three UTF-8 bytes
    char* in = const_cast<char*>(eucKr.data());
    size_t inLeft = eucKr.size();
    char* out = utf8.data();
    size_t outLeft = utf8.size();
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    utf8.resize(utf8.size() - outLeft);
    return true;
}

}  // namespace varnol::platform
