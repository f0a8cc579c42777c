/*
 * Turns quillet's command line into a TuneOptions and tests its values before the ACT file is
 * touched. parseTuneOptions comes first: it resets the options, takes the mode from the option
 * letters, the path from the argument after them and the numbers from what follows.
 * checkTuneOptions then picks its tests by that mode and may lower colour values in place. Text
 * that is no number is not refused while parsing: it reads as 0, which the check reports for a
 * colour and rejects for a multiplier.
 */
#include "quillet/tune_options.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/option_scanner.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

const char* const kOptionString = "cm";

// Decimal integer read the way atoi does (leading blanks, sign, digits up to
// the first other character, 0 without digits), saturated to the int32 range
// instead of overflowing.
int32_t readInteger(const char* text) {
    // strtoll itself stops at the ends of the long long range, so even a longer number lands on
    // the right side of the tests below: "3000000000" gives 2147483647, "12ab" gives 12.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Decimal number read the way atof does, held as a 32-bit float. Values past
// the float range become infinities, as the rounding rules would give.
float readMultiplier(const char* text) {
    const double value = std::strtod(text, nullptr);
    // A tie rounds to the even neighbour, here infinity, hence >= and <= below. The tests come
    // before the cast because converting a double beyond the float range is undefined. A NaN fails
    // both and stays a NaN.
    const double firstBeyond = 0x1.ffffffp127;  // halfway past the largest float
    if (value >= firstBeyond) return INFINITY;
    if (value <= -firstBeyond) return -INFINITY;
    return static_cast<float>(value);
}

// Makes `argument` absolute against the current directory, resolving "." and
// ".." by name only (the file need not exist). Returns false when the result
// does not fit `target`.
bool resolveFullPath(const char* argument, char* target, size_t targetSize) {
    target[0] = '\0';
    // An empty argument succeeds with an empty path instead of being resolved to the current
    // directory.
    if (argument[0] == '\0') return true;
    const std::string full = platform::fullPath(platform::nameFromLocalText(argument));
    // A length equal to targetSize is refused too, since the closing zero needs a byte: 260 bytes
    // hold a path of at most 259.
    if (full.empty() || full.size() >= targetSize) return false;
    std::memcpy(target, full.c_str(), full.size() + 1);
    return true;
}

// Negative values pass in silence because they mean "keep this byte". 300 becomes 255, while 0 is
// only questioned and stays 0.
void reportColourValue(int32_t& value, const char letter) {
    if (value > 255) {
        std::printf("%c value is over 255.\nReset %c value is 255.\n", letter, letter);
        value = 255;
    } else if (value == 0) {
        std::printf("%c value is ZERO. Is this correct?\n", letter);
    }
}

}  // namespace

void printTuneUsage(const char* programName) {
    std::printf("****************WARNING*****************\n");
    std::printf("* THIS PROGRAM OVERWRITE YOUR ACT FILE *\n");
    std::printf("****************************************\n");
    std::printf("Usage: %s -m or -c actfile ...\n", programName);
    std::printf("Flags:\n");
    std::printf("  -m\tChange magnification all sprites.\n");
    std::printf("     example: %s -m aaa.act 2e+1 2.5\n", programName);
    std::printf("     result : All sprites widths are multiplied 20.\n");
    std::printf("              Heights are multiplied 2.5.\n");
    std::printf("              Positions are approximately correct. :-P\n");
    std::printf("              Not xmag=20,ymag=2.5.\n");
    std::printf("              If initial xmag=2, finally xmag=40\n");
    std::printf("  -c\tChange saturation all sprites.\n");
    std::printf("    example1: %s -c aaa.act 124 125 126 127\n", programName);
    std::printf("    result  : All sprites saturation are setted 7C7D7E7F. (AABBGGRR)\n");
    std::printf("              Command line parameters are NOT HEXADECIMAL.\n");
    std::printf("    example2: %s -c aaa.act 127 -1 -1 -1\n", programName);
    std::printf("    result  : Only change transmissibity.\n");
    std::printf("              So if you set negative value,\n");
    std::printf("              each saturaion(A,B,G,R) is kept original value.\n");
    std::printf("\n");
}

bool parseTuneOptions(int argc, char* const argv[], TuneOptions& options) {
    const char* programName = (argc > 0 && argv[0] != nullptr) ? argv[0] : "quillet";
    if (argc <= 1) {
        printTuneUsage(programName);
        return false;
    }

    options = TuneOptions{};
    OptionScanner scanner;
    int letter;
    // The last mode letter wins: -c followed by -m magnifies.
    while ((letter = nextOption(scanner, argc, argv, kOptionString)) != -1) {
        if (letter == 'c') options.mode = kTuneModeColour;
        if (letter == 'm') options.mode = kTuneModeMagnify;
    }

    const int fileIndex = scanner.index;
    if (fileIndex < argc) {
        if (!resolveFullPath(argv[fileIndex], options.path, sizeof options.path)) {
            options.pathTooLong = true;
            std::snprintf(options.path, sizeof options.path, "%s", argv[fileIndex]);
        }
    }
    // For "quillet -m aaa.act 2e+1 2.5", argc is 5 and fileIndex 2, which leaves 2 values. Without
    // a file the count is 0, and the tests below then return before `values` is read.
    const int valueCount = (fileIndex < argc) ? argc - fileIndex - 1 : 0;
    char* const* values = argv + fileIndex + 1;

    if (options.mode == kTuneModeColour) {
        if (valueCount < 4) {
            printTuneUsage(programName);
            return false;
        }
        options.alpha = readInteger(values[0]);
        options.blue = readInteger(values[1]);
        options.green = readInteger(values[2]);
        options.red = readInteger(values[3]);
    } else if (options.mode == kTuneModeMagnify) {
        if (valueCount < 2) {
            printTuneUsage(programName);
            return false;
        }
        options.xMultiplier = readMultiplier(values[0]);
        options.yMultiplier = readMultiplier(values[1]);
    }
    // Values beyond those needed are ignored. Without a mode letter none is read and parsing still
    // succeeds.
    return true;
}

bool checkTuneOptions(TuneOptions& options) {
    // The test sees the rounded float, so 1e-60 is refused as zero as well. Infinities pass here.
    if (options.mode == kTuneModeMagnify) {
        // Negative zero compares equal to zero; a NaN never does.
        if (options.xMultiplier == 0.0f || options.yMultiplier == 0.0f) {
            std::printf("x or y multiplier is ZERO.\nProgram terminate.\n");
            return false;
        }
    } else if (options.mode == kTuneModeColour) {
        reportColourValue(options.alpha, 'A');
        reportColourValue(options.blue, 'B');
        reportColourValue(options.green, 'G');
        reportColourValue(options.red, 'R');
    }
    return true;
}

}  // namespace varnol
