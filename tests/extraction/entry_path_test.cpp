// The one rule for stored names: what becomes a path, what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extraction/entry_path.h"

namespace varnol {

namespace {

// Checks how a stored entry name is split into path components and which names are refused, with
// tables run through splitStoredName and isSingleSafeComponent. A backslash separates in every
// row, a slash only where the row says so. Empty and "." components are dropped, while a ".."
// component refuses the whole name, even in "data/../a.txt", which would not leave the base.
TEST(StoredName, SplitsDropsAndRefuses) {
    struct Case {
        const char* name;
        bool slash;
        bool safe;
        std::vector<std::string> components;
        bool endsInFolder;
    };
    const Case cases[] = {
        {"data\\a.txt", true, true, {"data", "a.txt"}, false},
        {"a.txt", true, true, {"a.txt"}, false},
        {"\\data\\\\.\\a.txt", true, true, {"data", "a.txt"}, false},  // a leading separator is no root
        {"/data//a.txt", true, true, {"data", "a.txt"}, false},
        {"data\\sub/a.txt", true, true, {"data", "sub", "a.txt"}, false},
        {"data/sub\\a.txt", true, true, {"data", "sub", "a.txt"}, false},
        {"data/a.txt", false, true, {"data/a.txt"}, false},  // the slash stays in the component
        {"data\\", true, true, {"data"}, true},
        {"data\\.", true, true, {"data"}, true},
        {"", true, true, {}, true},
        {"\\.\\", true, true, {}, true},
        {"data\\..a\\...", true, true, {"data", "..a", "..."}, false},
        {"..", true, false, {}, false},
        {"..\\a.txt", true, false, {}, false},
        {"data\\..\\..\\a.txt", true, false, {}, false},
        {"data/../a.txt", true, false, {}, false},
        {"data\\x/..", true, false, {}, false},
        {"data\\..", false, false, {}, false},
        {"data/../a.txt", false, true, {"data/../a.txt"}, false},  // one component: it can not climb
    };
    for (const Case& c : cases) {
        NameSeparators separators;
        separators.slash = c.slash;
        NameComponents split;
        // A component left from before shows that the call clears its output, also on refusal: the
        // refused rows expect an empty list.
        split.components.emplace_back("left over");
        EXPECT_EQ(splitStoredName(c.name, separators, split), c.safe) << c.name;
        EXPECT_EQ(std::vector<std::string>(split.components.begin(), split.components.end()), c.components) << c.name;
        // For a refused name endsInFolder is not checked, so nothing is promised about it.
        if (c.safe) {
            EXPECT_EQ(split.endsInFolder, c.endsInFolder) << c.name;
        }
    }
}

TEST(StoredName, CharacterWiseSplitsAsciiNamesTheSameWay) {
    NameSeparators separators;
    // The slash setting keeps its default, and the split of "sub/a.txt" below shows that it
    // separates.
    separators.characterWise = true;
    NameComponents split;
    ASSERT_TRUE(splitStoredName("data\\sub/a.txt", separators, split));
    EXPECT_EQ(std::vector<std::string>(split.components.begin(), split.components.end()),
              (std::vector<std::string>{"data", "sub", "a.txt"}));
    EXPECT_FALSE(splitStoredName("data\\..\\a.txt", separators, split));
}

TEST(SingleSafeComponent, IsExactlyOneComponentAsItIs) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Nothing is dropped here as it is in splitting: "\\a" would split into the single component
    // "a", yet it is refused because it is not that component as it stands.
    const Case cases[] = {
        {"a.txt", true}, {"...", true},  {".a", true},    {"a..", true},  {"", false},    {".", false},
        {"..", false},   {"a/b", false}, {"a\\b", false}, {"\\a", false}, {"a\\", false}, {"/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSingleSafeComponent(c.name), c.safe) << c.name;
}

}  // namespace

}  // namespace varnol
