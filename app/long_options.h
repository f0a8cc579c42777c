// The long options of varnol, GNU style (--name, --name=VALUE or --name
// VALUE). They are taken out of the command line before the short-option
// scanner reads it, so the letters mean exactly what they mean without them.
// A long option counts only among the options: before the first archive
// name, a lone "-" or "--", and never as the argument of a letter such as -o.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnol {

enum class ListFormat {
    plain,    // "%d\t%s\n", as -t prints
    columns,  // --long: sizes, flags, offset and archive in aligned columns
    json,     // --json: one JSON object per entry and line
};

struct LongOptions {
    bool help = false;
    bool version = false;
    ListFormat listFormat = ListFormat::plain;
    std::vector<std::string> patterns;      // --only, as typed: exact names or globs
    std::optional<std::string> stdoutEntry;  // --stdout NAME, as typed
    bool quiet = false;                      // --quiet: no "Now extract" lines
    std::optional<std::string> directory;    // --directory DIR, as typed
};

// Takes the long options out of args (args[0] is the program) and leaves the
// rest, in order, for the short-option scanner; shortOptions is its option
// string, so that the argument of a letter is never read as a long option.
// False, with error set to the message, for an unknown long option or one
// without its value.
bool takeLongOptions(std::vector<char*>& args, const char* shortOptions, LongOptions& options, std::string& error);

// The text --help prints after the usage text: the long options and the
// correspondence file's format.
void printLongUsage();

// "varnol 1.0.0\n"
void printVersion(const char* program);

}  // namespace varnol
