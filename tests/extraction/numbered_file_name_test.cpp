// The output names of extraction by number (-i): the entry's number and the
// last four bytes of its name, always one component of a path.
#include <gtest/gtest.h>

#include "extraction/file_names.h"

namespace varnol {

namespace {

TEST(NumberedFileName, IsOneComponent) {
    struct Case {
        int number;
        const char* entryName;
        const char* posix;    // a backslash is part of a name here
        const char* windows;  // where it separates as the slash does
    };
    const Case cases[] = {
        {17, "data\\sprite\\a.spr", "17.spr", "17.spr"},
        {7, "data\\a\\ab", "7a\\ab", "7a_ab"},
        {8, "\\abc", "8\\abc", "8_abc"},
        {9, "a/bc", "9a_bc", "9a_bc"},
        {3, "x", "3x", "3x"},
        {4, "x\\y", "4x\\y", "4x_y"},
        {5, "", "5", "5"},
        {12, "data/\xB0\xA1.txt", "12.txt", "12.txt"},
        {13, "\xB0\xA1\xB0\xA1", "13\xB0\xA1\xB0\xA1", "13\xB0\xA1\xB0\xA1"},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        const char* expected = c.windows;
#else
        const char* expected = c.posix;
#endif
        EXPECT_EQ(numberedFileName(c.number, c.entryName), expected) << c.entryName;
    }
}

}  // namespace

}  // namespace varnol
