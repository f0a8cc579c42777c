/*
 * Separates the long options from a command line, leaving the other arguments for the short-option
 * scanner. takeLongOptions() walks the arguments up to the first that is not an option, looks each
 * long name up in kLongOptions, finds its value if it takes one, and has apply() store the result.
 * groupTakesNext() tells it when the argument after a short group belongs to that group and must
 * be passed over unread.
 */
#include "app/long_options.h"

#include <cstdio>
#include <cstring>

#ifndef VARNOL_VERSION
#define VARNOL_VERSION "0"
#endif

namespace varnol {

namespace {

enum class Takes { nothing, value };

struct LongOption {
    const char* name;
    Takes takes;
};

// Names match only in full, so --dir is unknown. A new option needs a row here and a line in
// apply(); with the row alone it would be accepted and do nothing.
constexpr LongOption kLongOptions[] = {
    {"help", Takes::nothing},   {"version", Takes::nothing}, {"long", Takes::nothing},
    {"json", Takes::nothing},   {"quiet", Takes::nothing},   {"only", Takes::value},
    {"stdout", Takes::value},   {"directory", Takes::value},
};

const LongOption* findLongOption(const std::string& name) {
    for (const LongOption& option : kLongOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Expects a name already found in kLongOptions and ignores others. Repeated --only values add up,
// while for --stdout, --directory and the list format the last one wins.
void apply(const std::string& name, const std::string& value, LongOptions& options) {
    if (name == "help") options.help = true;
    if (name == "version") options.version = true;
    if (name == "long") options.listFormat = ListFormat::columns;
    if (name == "json") options.listFormat = ListFormat::json;
    if (name == "quiet") options.quiet = true;
    if (name == "only") options.patterns.push_back(value);
    if (name == "stdout") options.stdoutEntry = value;
    if (name == "directory") options.directory = value;
}

// Whether the short-option group text (after its '-') takes the next
// argument as its last letter's argument, read as the scanner reads it: an
// unknown letter ends the group, a letter with an argument takes the rest.
bool groupTakesNext(const char* group, const char* shortOptions) {
    // With the option string "to:", the group "to" takes the next argument, "tofile" carries its
    // own, and "xo" ends at the unknown x. A ':' is refused first because strchr would find the
    // marker itself.
    for (const char* c = group; *c != '\0'; ++c) {
        const char* known = *c == ':' ? nullptr : std::strchr(shortOptions, *c);
        if (known == nullptr) return false;
        if (known[1] == ':') return c[1] == '\0';
    }
    return false;
}

}  // namespace

// On failure args is left as it was, but options may already hold what came before the faulty
// argument.
bool takeLongOptions(std::vector<char*>& args, const char* shortOptions, LongOptions& options, std::string& error) {
    std::vector<char*> rest;
    size_t i = 0;
    if (!args.empty()) rest.push_back(args[i++]);
    for (; i < args.size(); ++i) {
        const char* arg = args[i];
        if (arg[0] != '-' || std::strcmp(arg, "-") == 0 || std::strcmp(arg, "--") == 0) break;
        if (arg[1] != '-') {
            rest.push_back(args[i]);
            if (groupTakesNext(arg + 1, shortOptions) && i + 1 < args.size()) rest.push_back(args[++i]);
            continue;
        }
        // The split is at the first '=', so --only=a=b gives the value "a=b".
        const char* equals = std::strchr(arg, '=');
        const std::string name = equals != nullptr ? std::string(arg + 2, equals) : std::string(arg + 2);
        const LongOption* option = findLongOption(name);
        if (option == nullptr) {
            error = "unknown option --" + name + " (--help lists the options)";
            return false;
        }
        std::string value;
        if (option->takes == Takes::value) {
            if (equals != nullptr) {
                value = equals + 1;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like: --only --json selects the
                // name "--json". An empty value passes when written as --only=.
                value = args[++i];
            } else {
                error = "--" + name + " needs a value";
                return false;
            }
        } else if (equals != nullptr) {
            error = "--" + name + " takes no value";
            return false;
        }
        apply(name, value, options);
    }
    // Starts with the argument that ended the loop, so a lone "--" stays for the scanner, and a
    // long option after an archive name is left unread.
    rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    args = std::move(rest);
    return true;
}

void printVersion(const char* program) { std::printf("%s %s\n", program, VARNOL_VERSION); }

// Written by hand beside kLongOptions, so a change there needs one here. These are printf formats:
// a percent sign in the text must be doubled.
void printLongUsage() {
    std::printf("Long options (before the first archive name):\n");
    std::printf("  --help           Show this.\n");
    std::printf("  --version        Show the version.\n");
    std::printf("  --long           List files with their sizes, flags, offset and archive\n");
    std::printf("                   in aligned columns (implies -t).\n");
    std::printf("  --json           List files as JSON, one object per line (implies -t).\n");
    std::printf("  --only NAME      Extract or list only the files named NAME: an exact\n");
    std::printf("                   name, or a pattern with * ? and [...]; / stands for \\.\n");
    std::printf("                   May be given more than once.\n");
    std::printf("  --stdout NAME    Write the file NAME to standard output, nothing else.\n");
    std::printf("  --quiet          Extract without the \"Now extract\" lines.\n");
    std::printf("  --directory DIR  Extract in DIR, which is created when it is missing.\n\n");
    std::printf("-9 -l LIST -T FILE: both files have one line per entry,\n");
    std::printf("  NUMBER<TAB>TEXT\n");
    std::printf("In LIST (the form -t prints) TEXT is the entry's name in the archive; in\n");
    std::printf("FILE (the correspondence file) it is the path of the local file whose\n");
    std::printf("contents the entry gets. Each NUMBER found in both becomes one entry\n");
    std::printf("of \"update.gpf\"; lines without a TAB are ignored.\n\n");
}

}  // namespace varnol
