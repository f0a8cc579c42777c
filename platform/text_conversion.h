// Conversions between the character sets the programs meet: EUC-KR entry
// names, UTF-8 and UTF-16LE file names, and the character set of the user's
// locale (what the terminal shows and what typed arguments are in). The
// system's converter does the work (iconv on POSIX); a converter is opened
// and closed for every call.
#pragma once

#include <cstddef>
#include <string>

namespace varnol::platform {

enum class TextEncoding {
    eucKr,    // the Korean double-byte set as the system knows it
    utf8,
    utf16le,  // without a byte-order mark
    locale,   // the character set of the current C locale (the terminal's)
};

// Whether bytes that claim to be EUC-KR are EUC-KR proper: ASCII below 0x80
// and byte pairs whose both bytes lie in 0xA1 to 0xFE. Returns 0, EILSEQ (a
// byte outside those ranges: 0x80 to 0xA0, which some converters pass through
// as C1 controls or take as the lead of a wider Korean set, and 0xFF) or
// EINVAL (the text ends inside a pair). Every conversion from or to eucKr
// applies it, on every system.
int eucKrProperError(const char* text, size_t length);

// Converts exactly length bytes of source into destination (capacity bytes).
// Returns 0 when every byte was converted, otherwise an error number: EILSEQ
// (not valid in the source encoding, or no equivalent in the target), EINVAL
// (the source ends inside a character), E2BIG (the destination is too small),
// or -1 when the system has no converter for the pair. written receives the
// number of bytes produced, also on failure.
int convertText(TextEncoding from, TextEncoding to, const char* source, size_t length,
                char* destination, size_t capacity, size_t& written);

}  // namespace varnol::platform

namespace varnol::platform {

// A converter from EUC-KR to UTF-8 that stays open across calls, for
// converting many short names quickly (labels of a large tree).
class EucKrToUtf8 {
public:
    EucKrToUtf8();
    EucKrToUtf8(const EucKrToUtf8&) = delete;
    EucKrToUtf8& operator=(const EucKrToUtf8&) = delete;
    ~EucKrToUtf8();
    // False when the text is not valid EUC-KR (utf8 is then unspecified).
    bool convert(const std::string& eucKr, std::string& utf8);

private:
    void* descriptor_;
};

}  // namespace varnol::platform
