// EUC-KR names made readable as UTF-8: the same answer on every system, and
// bytes that are not EUC-KR (C1 bytes, a lone lead byte) refused.
#include "platform/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace varnol {

namespace {

TEST(EucKrToUtf8, ConvertsEucKrAndRefusesTheRest) {
    struct Case {
        const char* what;
        std::string eucKr;
        bool converts;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", "data\\a.txt", true, "data\\a.txt"},
        {"hangul", "data\\\xC7\xD1\xB1\xDB.txt", true, "data\\\xED\x95\x9C\xEA\xB8\x80.txt"},
        {"empty", "", true, ""},
        {"a C1 byte", "data\\\x80x.txt", false, ""},
        {"a C1 lead byte before a trail byte", "\x9F\xA1", false, ""},
        {"a lone lead byte at the end", "a\xC7", false, ""},
    };
    platform::EucKrToUtf8 converter;
    for (const Case& c : cases) {
        std::string utf8;
        EXPECT_EQ(converter.convert(c.eucKr, utf8), c.converts) << c.what;
        if (c.converts) {
            EXPECT_EQ(utf8, c.utf8) << c.what;
        }
    }
}

}  // namespace

}  // namespace varnol
