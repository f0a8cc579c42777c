/*
 * Checks the conversions between EUC-KR and both UTF-16LE and UTF-8 byte for byte, terminator
 * included. Each call takes a destination with its size in bytes, then a source with its length in
 * bytes, and returns 0 on success and another value on refusal. The round trips feed one
 * direction's output into the other, while the Korean test compares against fixed bytes, so that
 * two errors which cancel out would still show. The rest covers names that do not fit and input
 * without a counterpart in the target encoding.
 */
#include "codecs/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace varnol {

namespace {

constexpr size_t kPathBuffer = 260;

using Bytes = std::vector<unsigned char>;

// Takes an explicit length so that the zero bytes of UTF-16 text and of terminators are compared
// too.
Bytes bytesOf(const char* data, size_t length) {
    return Bytes(reinterpret_cast<const unsigned char*>(data),
                 reinterpret_cast<const unsigned char*>(data) + length);
}

// UTF-16LE of an ASCII string, terminator included.
std::string utf16OfAscii(const std::string& ascii) {
    std::string result;
    // The zero high byte is right only for characters below 0x80: "ab" becomes 61 00 62 00 00 00.
    for (char c : ascii) {
        result.push_back(c);
        result.push_back('\0');
    }
    result.append(2, '\0');
    return result;
}

}  // namespace

TEST(Charset, AsciiNameRoundTripsThroughUtf16) {
    const std::string name = "data\\sprite\\npc\\abc_01.spr";
    char wide[kPathBuffer];
    // The nonzero filler makes a missing terminator show, since the comparison below expects two
    // zero bytes after the name.
    std::memset(wide, 0x7F, sizeof wide);
    ASSERT_EQ(eucKrToUtf16(wide, sizeof wide, name.c_str(), name.size()), 0);
    const std::string expected = utf16OfAscii(name);  // one unit per character, no byte-order mark
    EXPECT_EQ(bytesOf(wide, expected.size()), bytesOf(expected.data(), expected.size()));

    char narrow[kPathBuffer];
    std::memset(narrow, 0x7F, sizeof narrow);
    // The UTF-16 source length counts its two terminator bytes; EUC-KR and UTF-8 sources are
    // passed without theirs.
    ASSERT_EQ(utf16ToEucKr(narrow, sizeof narrow, wide, expected.size()), 0);
    EXPECT_EQ(bytesOf(narrow, name.size() + 1), bytesOf(name.c_str(), name.size() + 1));
}

TEST(Charset, AsciiNameRoundTripsThroughUtf8) {
    const std::string name = "data\\wav\\hit.wav";
    char utf8[kPathBuffer];
    ASSERT_EQ(eucKrToUtf8(utf8, sizeof utf8, name.c_str(), name.size()), 0);
    EXPECT_EQ(bytesOf(utf8, name.size() + 1), bytesOf(name.c_str(), name.size() + 1));

    char narrow[kPathBuffer];
    ASSERT_EQ(utf8ToEucKr(narrow, sizeof narrow, utf8, name.size()), 0);
    EXPECT_EQ(bytesOf(narrow, name.size() + 1), bytesOf(name.c_str(), name.size() + 1));
}

TEST(Charset, KoreanNameConvertsBothWays) {
    // "a\" then U+AC00, U+D55C, U+AE00: EUC-KR B0 A1, C7 D1, B1 DB.
    const char euc[] = "a\\\xB0\xA1\xC7\xD1\xB1\xDB";
    // Eight bytes without the terminator. They become twelve bytes in UTF-16 (five units and a
    // terminator) and twelve in UTF-8 (two, three times three, and a terminator).
    const size_t eucLength = sizeof euc - 1;
    const unsigned char utf16[] = {'a', 0, '\\', 0, 0x00, 0xAC, 0x5C, 0xD5, 0x00, 0xAE, 0, 0};
    const unsigned char utf8[] = {'a', '\\', 0xEA, 0xB0, 0x80, 0xED, 0x95, 0x9C, 0xEA, 0xB8, 0x80, 0};

    char buffer[kPathBuffer];
    ASSERT_EQ(eucKrToUtf16(buffer, sizeof buffer, euc, eucLength), 0);
    EXPECT_EQ(bytesOf(buffer, sizeof utf16), Bytes(utf16, utf16 + sizeof utf16));

    ASSERT_EQ(eucKrToUtf8(buffer, sizeof buffer, euc, eucLength), 0);
    EXPECT_EQ(bytesOf(buffer, sizeof utf8), Bytes(utf8, utf8 + sizeof utf8));

    ASSERT_EQ(utf16ToEucKr(buffer, sizeof buffer, reinterpret_cast<const char*>(utf16), sizeof utf16), 0);
    EXPECT_EQ(bytesOf(buffer, sizeof euc), bytesOf(euc, sizeof euc));

    ASSERT_EQ(utf8ToEucKr(buffer, sizeof buffer, reinterpret_cast<const char*>(utf8), sizeof utf8 - 1), 0);
    EXPECT_EQ(bytesOf(buffer, sizeof euc), bytesOf(euc, sizeof euc));
}

TEST(Charset, NameMustFitTheDestination) {
    char buffer[kPathBuffer];

    // 129 characters and the terminator take exactly 260 bytes of UTF-16.
    const std::string fits(129, 'n');
    EXPECT_EQ(eucKrToUtf16(buffer, sizeof buffer, fits.c_str(), fits.size()), 0);
    EXPECT_EQ(buffer[258], '\0');
    EXPECT_EQ(buffer[259], '\0');
    const std::string tooLong(130, 'n');
    EXPECT_NE(eucKrToUtf16(buffer, sizeof buffer, tooLong.c_str(), tooLong.size()), 0);

    // The other way 259 bytes and the terminator fit, one more does not.
    const std::string wideFits = utf16OfAscii(std::string(259, 'w'));
    // The source is 520 bytes long; only the converted length has to fit the 260 bytes of the
    // buffer.
    EXPECT_EQ(utf16ToEucKr(buffer, sizeof buffer, wideFits.data(), wideFits.size()), 0);
    EXPECT_EQ(buffer[259], '\0');
    const std::string wideTooLong = utf16OfAscii(std::string(260, 'w'));
    EXPECT_NE(utf16ToEucKr(buffer, sizeof buffer, wideTooLong.data(), wideTooLong.size()), 0);

    // Two Korean syllables are six UTF-8 bytes: seven with the terminator.
    const char euc[] = "\xB0\xA1\xB0\xA1";
    // The text alone would fit in six bytes, so this refusal shows that the terminator needs room
    // of its own.
    EXPECT_NE(eucKrToUtf8(buffer, 6, euc, 4), 0);
    EXPECT_EQ(eucKrToUtf8(buffer, 7, euc, 4), 0);
}

TEST(Charset, BytesOutsideEucKrAreRefused) {
    // Both bytes of an EUC-KR pair lie in 0xA1 to 0xFE, which 0x81 and 0x52 miss. Valid text
    // before the bad byte must not make the call succeed.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"code page 949 pair with a low lead byte", "ab\x81\x41"},
        {"code page 949 pair with a low trail byte", "ab\xC6\x52"},
        {"lone byte 0x80", "\x80"},
        {"lone byte 0x9F", "x\x9F"},
        {"byte 0xFF", "\xFF"},
        {"lead byte without its trail byte", "ab\xB0"},
    };
    char buffer[kPathBuffer];
    for (const auto& c : cases) {
        EXPECT_NE(eucKrToUtf16(buffer, sizeof buffer, c.bytes.data(), c.bytes.size()), 0) << c.what;
        EXPECT_NE(eucKrToUtf8(buffer, sizeof buffer, c.bytes.data(), c.bytes.size()), 0) << c.what;
    }
}

TEST(Charset, CharactersWithoutEucKrCodeAreRefused) {
    // The units are stored low byte first, U+AC02 as 02 AC. The surrogate case is D800 followed by
    // 'a', where a low surrogate would have to stand.
    const struct {
        const char* what;
        std::vector<unsigned char> utf16;
    } cases[] = {
        {"syllable only in code page 949 (U+AC02)", {'a', 0, 0x02, 0xAC, 0, 0}},
        {"C1 control U+0081", {'a', 0, 0x81, 0x00, 0, 0}},
        {"unpaired surrogate", {0x00, 0xD8, 'a', 0, 0, 0}},
    };
    char buffer[kPathBuffer];
    for (const auto& c : cases) {
        EXPECT_NE(utf16ToEucKr(buffer, sizeof buffer, reinterpret_cast<const char*>(c.utf16.data()),
                               c.utf16.size()),
                  0)
            << c.what;
    }

    const char badUtf8[] = "a\xC3";  // a truncated two-byte sequence
    EXPECT_NE(utf8ToEucKr(buffer, sizeof buffer, badUtf8, sizeof badUtf8 - 1), 0);
    // This is well-formed UTF-8, so the refusal comes from the missing EUC-KR code and not from
    // decoding.
    const char syllable949[] = "\xEA\xB0\x82";  // U+AC02
    EXPECT_NE(utf8ToEucKr(buffer, sizeof buffer, syllable949, sizeof syllable949 - 1), 0);
}

}  // namespace varnol
