/*
 * Checks how the command line becomes TuneOptions, and how those options are then checked before
 * use. parseTuneOptions reads flags, file name and values and prints the usage text if something
 * is missing; checkTuneOptions comes after it, caps colours and refuses zero multipliers. Both
 * print to stdout, so the tests capture the output and compare it to the character. Parsing itself
 * accepts odd numbers such as zero or infinity, and leaves judging them to later steps.
 */
#include "quillet/tune_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace varnol {

namespace {

// What one parse returned, filled in and printed. The options are only worth reading if ok is
// true.
struct Parsed {
    bool ok;
    TuneOptions options;
    std::string output;
};

// Builds an argv as main would get it, with q as the program name and a null pointer at the end.
// The pointers lead into storage, so they are taken only after the last insertion, which could
// move the strings.
Parsed parse(const std::vector<std::string>& arguments) {
    std::vector<std::string> storage = {"q"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Parsed result{};
    // Flushed before the capture so that earlier buffered text does not end up in it, and again
    // after the call so that the parser's text does.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    result.ok = parseTuneOptions(static_cast<int>(storage.size()), argv.data(), result.options);
    std::fflush(stdout);
    result.output = ::testing::internal::GetCapturedStdout();
    return result;
}

// The expected usage text, with its spelling and spacing exactly as printed. It is compared as a
// whole, so a change to the program's text has to be repeated here. The name appears four times,
// each time as the program was called.
std::string usageFor(const std::string& name) {
    return "****************WARNING*****************\n"
           "* THIS PROGRAM OVERWRITE YOUR ACT FILE *\n"
           "****************************************\n"
           "Usage: " + name + " -m or -c actfile ...\n"
           "Flags:\n"
           "  -m\tChange magnification all sprites.\n"
           "     example: " + name + " -m aaa.act 2e+1 2.5\n"
           "     result : All sprites widths are multiplied 20.\n"
           "              Heights are multiplied 2.5.\n"
           "              Positions are approximately correct. :-P\n"
           "              Not xmag=20,ymag=2.5.\n"
           "              If initial xmag=2, finally xmag=40\n"
           "  -c\tChange saturation all sprites.\n"
           "    example1: " + name + " -c aaa.act 124 125 126 127\n"
           "    result  : All sprites saturation are setted 7C7D7E7F. (AABBGGRR)\n"
           "              Command line parameters are NOT HEXADECIMAL.\n"
           "    example2: " + name + " -c aaa.act 127 -1 -1 -1\n"
           "    result  : Only change transmissibity.\n"
           "              So if you set negative value,\n"
           "              each saturaion(A,B,G,R) is kept original value.\n"
           "\n";
}

// Builds the expected absolute path from the text alone, so the file need not exist:
// sub/../aaa.act shrinks to aaa.act in the current directory. An absolute argument replaces the
// current directory instead of being appended.
std::string fullPath(const std::string& relative) {
    return (std::filesystem::current_path() / relative).lexically_normal().string();
}

TEST(TuneUsage, PrintsTheTextWithTheProgramName) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    printTuneUsage("./bin/quillet");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), usageFor("./bin/quillet"));
}

// -c needs a file and four values, -m a file and two. In the -mc case the two values would do for
// -m, but c comes later and decides.
TEST(TuneParse, MissingArgumentsOrValuesGiveTheUsageText) {
    const std::vector<std::vector<std::string>> cases = {
        {"-c", "a.act", "1", "2", "3"},
        {"-m", "a.act", "2"},
        {"-m"},
        {"-c", "a.act"},
        {"-mc", "a.act", "1", "2"},  // the later -c needs four values
    };
    for (const auto& arguments : cases) {
        const Parsed parsed = parse(arguments);
        EXPECT_FALSE(parsed.ok) << arguments[0];
        EXPECT_EQ(parsed.output, usageFor("q")) << arguments[0];
    }

    // A writable array, because argv holds pointers to char that is not const. The count of 1
    // stands for a call without any arguments.
    char name[] = "quillet";
    char* argv[] = {name, nullptr};
    TuneOptions options;
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(parseTuneOptions(1, argv, options));
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), usageFor("quillet"));
}

TEST(TuneParse, ModesFileAndValues) {
    // A surplus argument after the two values is accepted and has no effect.
    Parsed p = parse({"-m", "sub/../aaa.act", "2e+1", "2.5", "ignored"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.options.mode, kTuneModeMagnify);
    EXPECT_EQ(std::string(p.options.path), fullPath("aaa.act"));
    EXPECT_EQ(p.options.xMultiplier, 20.0f);
    EXPECT_EQ(p.options.yMultiplier, 2.5f);

    p = parse({"-c", "/tmp/x.act", "124", "125", "126", "127"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.mode, kTuneModeColour);
    EXPECT_EQ(std::string(p.options.path), fullPath("/tmp/x.act"));  // on Windows on the current drive
    EXPECT_EQ(p.options.alpha, 124);
    EXPECT_EQ(p.options.blue, 125);
    EXPECT_EQ(p.options.green, 126);
    EXPECT_EQ(p.options.red, 127);

    // Grouped, the later letter counts; other letters are ignored.
    p = parse({"-cmx", "a.act", "3", "4"});
    // Two values are enough here, which also shows that m decided: with c the parse would have
    // failed for want of four.
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.mode, kTuneModeMagnify);
    // The same rule holds for separate flags: -c comes last, so four values are read.
    p = parse({"-m", "-c", "a.act", "1", "2", "3", "4"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.mode, kTuneModeColour);

    // Options after the file name are values, not options.
    p = parse({"aaa.act", "-m", "2", "2"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.mode, kTuneModeNone);
    EXPECT_EQ(std::string(p.options.path), fullPath("aaa.act"));

    // A lone -- ends the options.
    p = parse({"--", "-c"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.mode, kTuneModeNone);
    EXPECT_EQ(std::string(p.options.path), fullPath("-c"));
}

// Reading skips leading blanks, takes the longest part that is a number and drops the rest, so
// 0x10 stops at the x and gives 0, and 1e3 as a whole number gives 1. Text without a number gives
// 0 and is no parse error.
TEST(TuneParse, NumbersAreReadLikeTheCLibraryReadsThem) {
    Parsed p = parse({"-c", "a.act", " 12x", "0x10", "-1", "+7"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.alpha, 12);
    EXPECT_EQ(p.options.blue, 0);  // not hexadecimal
    EXPECT_EQ(p.options.green, -1);
    EXPECT_EQ(p.options.red, 7);

    // Numbers beyond 32 bits stop at the nearest limit instead of wrapping round, so a huge value
    // stays positive and a huge negative one still means that the byte is kept.
    p = parse({"-c", "a.act", "99999999999", "-99999999999", "abc", "1e3"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.alpha, INT32_MAX);
    EXPECT_EQ(p.options.blue, INT32_MIN);
    EXPECT_EQ(p.options.green, 0);
    EXPECT_EQ(p.options.red, 1);

    p = parse({"-m", "a.act", "abc", " -3.5e0z"});
    ASSERT_TRUE(p.ok);
    // The zero is let through by the parser; with -m, checkTuneOptions then refuses it.
    EXPECT_EQ(p.options.xMultiplier, 0.0f);
    EXPECT_EQ(p.options.yMultiplier, -3.5f);

    // Both exceed the largest float, about 3.4e38. -1e300 would still fit a double, so the limit
    // that counts is that of the float it is stored in.
    p = parse({"-m", "a.act", "1e39", "-1e300"});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(std::isinf(p.options.xMultiplier) && p.options.xMultiplier > 0);
    EXPECT_TRUE(std::isinf(p.options.yMultiplier) && p.options.yMultiplier < 0);
}

// The parse still succeeds, so a caller has to look at pathTooLong before using path, which holds
// only the beginning of the name.
TEST(TuneParse, PathTooLongForItsBuffer) {
    const std::string name = "/" + std::string(300, 'n') + ".act";
    Parsed p = parse({name});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.options.pathTooLong);
    EXPECT_EQ(std::string(p.options.path), name.substr(0, kTunePathSize - 1));
}

// Values before the check, values expected after it and the exact text printed, with the channels
// in command line order.
struct ColourCheck {
    int32_t alpha, blue, green, red;
    int32_t newAlpha, newBlue, newGreen, newRed;
    const char* output;
};

// Remarks come in the order A, B, G, R. Values over 255 are reported and set to 255, so 256 and
// 1000 end up alike. Zero is questioned but kept, and negative values pass silently, since they
// mean that the channel stays as it is. None of this ends the run: the check returns true each
// time.
TEST(TuneCheck, ColourValuesAreReportedAndCapped) {
    const ColourCheck cases[] = {
        {300, -1, -1, 0, 255, -1, -1, 0,
         "A value is over 255.\nReset A value is 255.\nR value is ZERO. Is this correct?\n"},
        {0, 256, 0, 1000, 0, 255, 0, 255,
         "A value is ZERO. Is this correct?\nB value is over 255.\nReset B value is 255.\n"
         "G value is ZERO. Is this correct?\nR value is over 255.\nReset R value is 255.\n"},
        {124, 125, 126, 127, 124, 125, 126, 127, ""},
        {-5, 255, -300, 1, -5, 255, -300, 1, ""},
    };
    for (const ColourCheck& c : cases) {
        TuneOptions options;
        options.mode = kTuneModeColour;
        options.alpha = c.alpha;
        options.blue = c.blue;
        options.green = c.green;
        options.red = c.red;
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(checkTuneOptions(options));
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(options.alpha, c.newAlpha);
        EXPECT_EQ(options.blue, c.newBlue);
        EXPECT_EQ(options.green, c.newGreen);
        EXPECT_EQ(options.red, c.newRed);
    }
}

// One zero is enough, on either axis, and -0.0 counts because it compares equal to 0. NaN equals
// nothing and passes, to be refused when positions are multiplied. 1e-30 passes as well, so the
// comparison has no tolerance.
TEST(TuneCheck, ZeroMultiplierEndsTheRun) {
    struct Case {
        float x, y;
        bool ok;
    } const cases[] = {
        {1.0f, 0.0f, false}, {0.0f, 2.0f, false}, {-0.0f, 1.0f, false},
        {-1.0f, 1.0f, true}, {NAN, 1.0f, true},   {1e-30f, 1.0f, true},
    };
    for (const Case& c : cases) {
        TuneOptions options;
        options.mode = kTuneModeMagnify;
        options.xMultiplier = c.x;
        options.yMultiplier = c.y;
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(checkTuneOptions(options), c.ok) << c.x << " " << c.y;
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  c.ok ? "" : "x or y multiplier is ZERO.\nProgram terminate.\n");
    }

    // Without -m a zero is no multiplier at all.
    TuneOptions none;
    none.xMultiplier = 0.0f;
    EXPECT_TRUE(checkTuneOptions(none));
}

}  // namespace

}  // namespace varnol
