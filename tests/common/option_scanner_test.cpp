/*
 * Checks nextOption, which hands out one option letter per call and keeps its position in an
 * OptionScanner. The table cases build an argv, compare every answer with the expected letter and
 * argument, then require -1 and the index of the first element not consumed. A separate test
 * interleaves two scanners over one argv to show that the position lives in the scanner and not in
 * shared state.
 */
#include "common/option_scanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace varnol {

namespace {

struct Step {
    int letter;
    // Empty means scanner.argument must be null after this answer, which also holds for '?'.
    std::optional<std::string> argument;
};

struct ScanCase {
    const char* name;
    std::vector<std::string> args;  // args[0] is the program name
    const char* optionString;
    std::vector<Step> steps;  // every answer before the final -1
    int indexAtEnd;           // the scanner's index once it answered -1
};

// In "-foDIR" with "fo:", f takes no argument, so the scan goes on inside the element; o takes
// one, so the rest, "DIR", belongs to it. The index ends at 2, at "a". A plain word is not
// consumed (index stays 1), while "-" and "--" are (index 2).
const ScanCase kCases[] = {
    {"grouped letters", {"p", "-fk", "a"}, "fk", {{'f', {}}, {'k', {}}}, 2},
    {"undefined letter drops the rest of its group", {"p", "-xf", "a"}, "f", {{'?', {}}}, 2},
    {"argument in the same element", {"p", "-oDIR", "a"}, "o:", {{'o', "DIR"}}, 2},
    {"argument in the next element", {"p", "-o", "DIR", "a"}, "o:", {{'o', "DIR"}}, 3},
    {"argument after grouped letters", {"p", "-foDIR", "a"}, "fo:", {{'f', {}}, {'o', "DIR"}}, 2},
    {"lone dash ends the options and is consumed", {"p", "-", "-f"}, "f", {}, 2},
    {"double dash ends the options and is consumed", {"p", "--", "-f"}, "f", {}, 2},
    {"missing argument", {"p", "-o"}, "o:", {{'?', {}}}, 2},
    {"non-option argument stops the scan", {"p", "a", "-f"}, "f", {}, 1},
    {"colon is never an option", {"p", "-:"}, "o:", {{'?', {}}}, 2},
    {"options up to the end", {"p", "-f", "-k"}, "fk", {{'f', {}}, {'k', {}}}, 3},
    {"no arguments at all", {"p"}, "f", {}, 1},
};

class NextOptionTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(NextOptionTest, AnswersEachOptionThenEnds) {
    const ScanCase& c = GetParam();
    std::vector<char*> argv;
    // nextOption takes char*, so the strings are copied into writable storage. It must not change
    // size once argv points into it.
    std::vector<std::string> storage = c.args;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    OptionScanner scanner;
    for (const Step& step : c.steps) {
        // A wrong letter ends the test here, since the later steps would be compared with the
        // wrong answers.
        ASSERT_EQ(nextOption(scanner, argc, argv.data(), c.optionString), step.letter);
        if (step.argument) {
            ASSERT_NE(scanner.argument, nullptr);
            EXPECT_EQ(std::string(scanner.argument), *step.argument);
        } else {
            EXPECT_EQ(scanner.argument, nullptr);
        }
    }
    EXPECT_EQ(nextOption(scanner, argc, argv.data(), c.optionString), -1);
    EXPECT_EQ(scanner.index, c.indexAtEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextOptionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, and they must stay unique after the replacement.
                                 // The cast is needed because isalnum is undefined for negative
                                 // char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Each scanner keeps its own place: a fresh one starts over, and scanning
// with one never moves another.
TEST(NextOptionState, EachScannerKeepsItsOwnPlace) {
    std::string program = "p", grouped = "-fk";
    char* argv[] = {program.data(), grouped.data(), nullptr};
    OptionScanner first;
    ASSERT_EQ(nextOption(first, 2, argv, "fk"), 'f');
    OptionScanner second;  // starts over: the pending k of the first is not its business
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(nextOption(second, 2, argv, "fk"), 'f');
    // The first scanner is still inside "-fk" although the second has read f from the same element
    // in between.
    EXPECT_EQ(nextOption(first, 2, argv, "fk"), 'k');
    EXPECT_EQ(nextOption(second, 2, argv, "fk"), 'k');
    EXPECT_EQ(nextOption(first, 2, argv, "fk"), -1);
}

}  // namespace

}  // namespace varnol
