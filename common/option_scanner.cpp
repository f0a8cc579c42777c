/*
 * Hands out one option per call and keeps its place in the caller's OptionScanner, so -fk gives f,
 * then k, before another element of argv is read.
 */
#include "common/option_scanner.h"

#include <cstring>

namespace varnol {

int nextOption(OptionScanner& scanner, int argc, char* const argv[], const char* optionString) {
    const char* cursor;
    if (scanner.groupPosition != nullptr && *scanner.groupPosition != '\0') {
        cursor = scanner.groupPosition;
    } else {
        scanner.groupPosition = nullptr;
        if (scanner.index >= argc) return -1;
        const char* argument = argv[scanner.index++];
        if (argument == nullptr || argument[0] != '-') {
            --scanner.index;  // not an option: leave it for the caller
            return -1;
        }
        // Both are consumed, since index has already moved past them, while a plain argument is
        // handed back above.
        if (std::strcmp(argument, "-") == 0 || std::strcmp(argument, "--") == 0) return -1;
        cursor = argument + 1;
    }

    const char letter = *cursor++;
    // strchr would match the ':' markers in optionString, so a typed -: is refused before the
    // search.
    const char* spec = (letter == ':') ? nullptr : std::strchr(optionString, letter);
    if (spec == nullptr) {
        scanner.argument = nullptr;
        scanner.groupPosition = nullptr;  // the rest of the group is dropped
        return '?';
    }
    if (spec[1] != ':') {
        scanner.argument = nullptr;
        scanner.groupPosition = cursor;
        return letter;
    }
    scanner.groupPosition = nullptr;
    // For "o:", -oDIR leaves cursor on "DIR"; with -o DIR it is at the terminator and the next
    // element is taken, even one starting with '-'.
    if (*cursor != '\0') {
        scanner.argument = cursor;
        return letter;
    }
    if (scanner.index >= argc) {
        scanner.argument = nullptr;
        return '?';
    }
    scanner.argument = argv[scanner.index++];
    return letter;
}

}  // namespace varnol
