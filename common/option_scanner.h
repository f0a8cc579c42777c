// A short-option scanner without argument permutation, shared by varnol and
// quillet. Its state lives in an OptionScanner that the caller owns (each
// program keeps its own), and each program passes its own option string.
#pragma once

namespace varnol {

struct OptionScanner {
    int index = 1;                        // the next argument to look at
    const char* argument = nullptr;       // argument of the option just returned, or nullptr
    const char* groupPosition = nullptr;  // inside a grouped argument such as -fk; nullptr when
                                          // the next call starts with a new argument
};

// Returns the next option character, '?' for a letter outside optionString or
// for an option whose argument is missing, or -1 at the end of the options.
// A letter followed by ':' in optionString takes an argument (-oDIR or -o DIR).
int nextOption(OptionScanner& scanner, int argc, char* const argv[], const char* optionString);

}  // namespace varnol
