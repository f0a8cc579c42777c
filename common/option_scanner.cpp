#include "common/option_scanner.h"

#include <cstring>

int optionIndex = 1;
const char* optionArgument = nullptr;

namespace {
// Position inside a grouped argument such as -fk; nullptr when the next call
// must start with a new argv element.
const char* groupPosition = nullptr;
}  // namespace

void resetOptionScanner() {
    optionIndex = 1;
    optionArgument = nullptr;
    groupPosition = nullptr;
}

int nextOption(int argc, char* const argv[], const char* optionString) {
    const char* cursor;
    if (groupPosition != nullptr && *groupPosition != '\0') {
        cursor = groupPosition;
    } else {
        groupPosition = nullptr;
        if (optionIndex >= argc) return -1;
        const char* argument = argv[optionIndex++];
        if (argument == nullptr || argument[0] != '-') {
            --optionIndex;  // not an option: leave it for the caller
            return -1;
        }
        if (std::strcmp(argument, "-") == 0 || std::strcmp(argument, "--") == 0) return -1;
        cursor = argument + 1;
    }

    const char letter = *cursor++;
    const char* spec = (letter == ':') ? nullptr : std::strchr(optionString, letter);
    if (spec == nullptr) {
        optionArgument = nullptr;
        groupPosition = nullptr;  // the rest of the group is dropped
        return '?';
    }
    if (spec[1] != ':') {
        optionArgument = nullptr;
        groupPosition = cursor;
        return letter;
    }
    groupPosition = nullptr;
    if (*cursor != '\0') {
        optionArgument = cursor;
        return letter;
    }
    if (optionIndex >= argc) {
        optionArgument = nullptr;
        return '?';
    }
    optionArgument = argv[optionIndex++];
    return letter;
}
