// The command line of quillet: quillet [-m | -c] actfile values...
#pragma once

#include <cstdint>

namespace varnol {

constexpr int kTuneModeNone = -1;
constexpr int kTuneModeMagnify = 0;   // -m actfile X Y
constexpr int kTuneModeColour = 1;    // -c actfile A B G R
constexpr int kTunePathSize = 260;

struct TuneOptions {
    int32_t mode = kTuneModeNone;
    // Full path of the ACT file; empty when none was given.
    char path[kTunePathSize] = {};
    // Set when the full path does not fit `path`, which then holds the
    // argument as given (cut to fit); such a file is treated as unreadable
    // rather than risk rewriting a different, shorter path.
    bool pathTooLong = false;
    float xMultiplier = 1.0f;
    float yMultiplier = 1.0f;
    // New colour bytes; a negative value leaves that byte as it is.
    int32_t alpha = -1;
    int32_t blue = -1;
    int32_t green = -1;
    int32_t red = -1;
};

// Prints the usage text to standard output (the caller then ends with -1).
void printTuneUsage(const char* programName);

// Fills `options` from the command line. Returns false after printing the
// usage text when there are no arguments or too few values for the mode.
bool parseTuneOptions(int argc, char* const argv[], TuneOptions& options);

// Tests the values before the file is touched. Colour values above 255 are
// reported and lowered to 255, zeros are reported; returns false after its
// message only for a zero multiplier, which ends the run.
bool checkTuneOptions(TuneOptions& options);

}  // namespace varnol
