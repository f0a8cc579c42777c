// Shell-style patterns over entry names (EUC-KR bytes).
#include <gtest/gtest.h>

#include "app/name_pattern.h"

namespace varnol {

namespace {

// The pattern has to cover the whole name: an extra byte before or after it is a mismatch.
struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

class NamePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePattern, MatchesAsTheShellWould) {
    const PatternCase& c = GetParam();
    EXPECT_EQ(nameMatches(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamePattern,
    ::testing::Values(
        PatternCase{"data\\a.txt", "data\\a.txt", true}, PatternCase{"data\\a.txt", "data\\a.txt2", false},
        PatternCase{"data\\a.txt", "xdata\\a.txt", false}, PatternCase{"data/a.txt", "data\\a.txt", true},
        PatternCase{"data\\a.txt", "data/a.txt", true}, PatternCase{"data/a.txt", "data_a.txt", false},
        PatternCase{"*", "", true}, PatternCase{"*.spr", "data\\sprite\\a.spr", true},
        PatternCase{"*.spr", "data\\a.spr.act", false}, PatternCase{"d*a*b", "dxaxaxb", true},
        PatternCase{"d*a*b", "dxaxbx", false}, PatternCase{"?", "", false},
        // ? takes a whole two-byte character, never half of it.
        PatternCase{"?.txt", "\xB0\xA1.txt", true}, PatternCase{"??.txt", "\xB0\xA1.txt", false},
        PatternCase{"*\xA1.txt", "\xB0\xA1.txt", false},
        PatternCase{"[abc].txt", "b.txt", true}, PatternCase{"[!abc].txt", "b.txt", false},
        PatternCase{"[!abc].txt", "d.txt", true}, PatternCase{"[a-c]*", "cat", true},
        PatternCase{"[a-c]*", "dog", false}, PatternCase{"[]x]", "]", true},
        // A bracket without its end is a plain byte.
        PatternCase{"[ab", "[ab", true}, PatternCase{"[ab", "a", false}));

}  // namespace

}  // namespace varnol
