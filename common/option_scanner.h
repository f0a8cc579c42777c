// A short-option scanner without argument permutation, shared by varnol and
// quillet. Its state lives in the three variables below, not in any options
// record, so each program passes its own option string.
#pragma once

// Index of the next argument to look at; starts at 1.
extern int optionIndex;
// Argument of the option just returned, or nullptr.
extern const char* optionArgument;

// Returns the next option character, '?' for a letter outside optionString or
// for an option whose argument is missing, or -1 at the end of the options.
// A letter followed by ':' in optionString takes an argument (-oDIR or -o DIR).
int nextOption(int argc, char* const argv[], const char* optionString);

// Puts the scanner back to its start state (optionIndex 1, nothing pending).
void resetOptionScanner();
