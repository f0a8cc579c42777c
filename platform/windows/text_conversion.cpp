// Text conversion on Windows, through the system's code page functions (there
// is no iconv). Every conversion goes through UTF-16. EUC-KR is code page 949
// restricted to EUC-KR proper (eucKrProperError): 949 also takes the byte
// pairs of its wider Korean set (leads 0x81 to 0xFE with trails from 0x41);
// within EUC-KR proper's ranges 949 refuses exactly what EUC-KR refuses.
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text_conversion.h"
#include "platform/windows/windows_common.h"

namespace varnol::platform {

namespace {

constexpr UINT kKoreanCodePage = 949;

// The code page of the C library's current locale (LC_CTYPE); 0 for the
// "C" locale, which is plain ASCII.
UINT localeCodePage() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return 0;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return GetACP();
    if (std::strcmp(dot + 1, "ACP") == 0) return GetACP();
    if (std::strcmp(dot + 1, "OCP") == 0) return GetOEMCP();
    const UINT page = static_cast<UINT>(std::strtoul(dot + 1, nullptr, 10));
    return page != 0 ? page : GetACP();
}

// 0 or EINVAL: EINVAL when the bytes end inside a UTF-8 sequence (that is,
// only the last one to three bytes are an incomplete but well-begun
// sequence).
int incompleteUtf8End(const char* text, size_t length) {
    size_t back = 0;
    while (back < 3 && back < length && (static_cast<unsigned char>(text[length - 1 - back]) & 0xC0) == 0x80) ++back;
    if (back == length) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[length - 1 - back]);
    size_t expected = 0;
    if ((lead & 0xE0) == 0xC0) expected = 1;
    else if ((lead & 0xF0) == 0xE0) expected = 2;
    else if ((lead & 0xF8) == 0xF0) expected = 3;
    return expected > back ? EINVAL : 0;
}

// Multi-byte text in a code page (0: ASCII only) to UTF-16.
int toWide(UINT codePage, const char* source, size_t length, std::wstring& wide) {
    wide.clear();
    if (length == 0) return 0;
    if (codePage == 0) {
        for (size_t i = 0; i < length; ++i) {
            if (static_cast<unsigned char>(source[i]) >= 0x80) return EILSEQ;
            wide.push_back(static_cast<wchar_t>(source[i]));
        }
        return 0;
    }
    if (codePage != CP_UTF8 && !IsValidCodePage(codePage)) return -1;
    const int count = static_cast<int>(length);
    const int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, source, count, nullptr, 0);
    if (needed <= 0) {
        if (codePage == CP_UTF8 && incompleteUtf8End(source, length) != 0) return EINVAL;
        return EILSEQ;
    }
    wide.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, source, count, wide.data(), needed);
    return 0;
}

// UTF-16 to multi-byte text in a code page (0: ASCII only). EILSEQ for a
// character the code page cannot hold.
int fromWide(UINT codePage, const std::wstring& wide, std::string& text) {
    text.clear();
    if (wide.empty()) return 0;
    if (codePage == 0) {
        for (const wchar_t c : wide) {
            if (c >= 0x80) return EILSEQ;
            text.push_back(static_cast<char>(c));
        }
        return 0;
    }
    if (codePage != CP_UTF8 && !IsValidCodePage(codePage)) return -1;
    const int count = static_cast<int>(wide.size());
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaultUsed = FALSE;
    BOOL* defaultFlag = codePage == CP_UTF8 ? nullptr : &defaultUsed;
    const int needed = WideCharToMultiByte(codePage, flags, wide.data(), count, nullptr, 0, nullptr, defaultFlag);
    if (needed <= 0 || defaultUsed) return EILSEQ;
    text.resize(static_cast<size_t>(needed));
    WideCharToMultiByte(codePage, flags, wide.data(), count, text.data(), needed, nullptr, defaultFlag);
    return defaultUsed ? EILSEQ : 0;
}

int decode(TextEncoding from, const char* source, size_t length, std::wstring& wide) {
    switch (from) {
    case TextEncoding::eucKr:
        if (const int error = eucKrProperError(source, length)) return error;
        return toWide(kKoreanCodePage, source, length, wide);
    case TextEncoding::utf8: return toWide(CP_UTF8, source, length, wide);
    case TextEncoding::utf16le:
        if (length % 2 != 0) return EINVAL;
        wide.resize(length / 2);
        for (size_t i = 0; i < wide.size(); ++i) {
            wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(source[2 * i]) |
                                           (static_cast<unsigned char>(source[2 * i + 1]) << 8));
        }
        return 0;
    case TextEncoding::locale: return toWide(localeCodePage(), source, length, wide);
    }
    return -1;
}

int encode(TextEncoding to, const std::wstring& wide, std::string& text) {
    switch (to) {
    case TextEncoding::eucKr: {
        const int error = fromWide(kKoreanCodePage, wide, text);
        if (error != 0) return error;
        return eucKrProperError(text.data(), text.size()) != 0 ? EILSEQ : 0;
    }
    case TextEncoding::utf8: return fromWide(CP_UTF8, wide, text);
    case TextEncoding::utf16le:
        text.clear();
        for (const wchar_t c : wide) {
            text.push_back(static_cast<char>(c & 0xFF));
            text.push_back(static_cast<char>((c >> 8) & 0xFF));
        }
        return 0;
    case TextEncoding::locale: return fromWide(localeCodePage(), wide, text);
    }
    return -1;
}

}  // namespace

int convertText(TextEncoding from, TextEncoding to, const char* source, size_t length,
                char* destination, size_t capacity, size_t& written) {
    written = 0;
    std::wstring wide;
    if (const int error = decode(from, source, length, wide)) return error;
    std::string text;
    if (const int error = encode(to, wide, text)) return error;
    if (text.size() > capacity) return E2BIG;
    std::memcpy(destination, text.data(), text.size());
    written = text.size();
    return 0;
}

}  // namespace varnol::platform

namespace varnol::platform {

// The system's code page functions need nothing opened.
EucKrToUtf8::EucKrToUtf8() : descriptor_(nullptr) {}

EucKrToUtf8::~EucKrToUtf8() = default;

bool EucKrToUtf8::convert(const std::string& eucKr, std::string& utf8) {
    std::wstring wide;
    if (decode(TextEncoding::eucKr, eucKr.data(), eucKr.size(), wide) != 0) return false;
    return encode(TextEncoding::utf8, wide, utf8) == 0;
}

}  // namespace varnol::platform
