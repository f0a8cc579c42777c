// The parsed command line of varnol: one program-wide record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/long_options.h"

class ArchiveSet;

struct Options {
    int32_t subtractMode = 0;  // 2 for -s (compare contents), 1 for -S (names only)
    std::string subtractBase;  // absolute
    bool easyMode = false;
    bool viewerMode = false;
    bool correspondencePatch = false;
    bool nameToId = false;
    bool forceOverwrite = false;
    std::string outputDir;     // absolute; empty without -o
    bool useExtracted = false;
    bool matchFilter = false;
    std::string matchText;     // as typed
    bool listOnly = false;
    bool hangle = false;
    int32_t makePatch = 0;  // 2 for -p, 1 for -P
    bool applyPatch = false;
    std::string patchFile;     // as given (not made absolute)
    std::optional<std::string> listFileName;
    std::optional<std::string> taioFileName;
    int32_t correspondencePatchVersion = 0;
    // Commands beyond the ones above; each runs before any of them.
    bool repack = false;        // -R: rewrite each archive argument compactly
    bool dropDamaged = false;   // -D: with -R, leave damaged entries out instead of refusing
    bool verify = false;        // -V: read every entry of every archive argument
    std::vector<std::string> archivePaths;  // -R: the archive arguments, absolute, not opened
    bool exportSprites = false;  // -X: sprites as PNG files
    std::string exportPattern;   // argument of -X, as typed
    // -X or a dialog where another program runs it: this program's name and
    // every argument after it, as given.
    std::string programPath;
    std::vector<std::string> commandArguments;
    // Set from the long options after the letters are read (app/long_options.h);
    // resetOptions leaves them.
    std::vector<std::string> entryPatterns;  // --only, as typed
    ListFormat listFormat = ListFormat::plain;
    std::optional<std::string> stdoutEntry;  // --stdout, as typed
    bool quiet = false;                      // --quiet
    bool createOutputDir = false;            // --directory: outputDir is made when missing
    // -V: archives whose index could not be read at all (reported); the run
    // goes on without them, and the check counts each of them.
    struct UnreadableArchive {
        int openedBefore = 0;  // archives of the set that came before it
        std::string path;
    };
    std::vector<UnreadableArchive> unreadableIndexes;
};

enum class ParseOutcome {
    run,          // options read, archives opened: dispatch
    usage,        // no arguments or -h: print the usage text
    fatal,        // an archive's index cannot be read at all: end the run with -1
    pathRefused,  // a path of -o, -s or -S is longer than the system takes: reported, end with 1
    busy,         // the archive -a would change is being updated by another program: reported,
                  // end with 1
};

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::run;
    int archivesNotOpened = 0;  // archive arguments that were reported and skipped
    int damagedArchives = 0;    // archives opened with part of their index unreadable
};

// Whether the command the options select is one of the dialogs: Easy mode
// (-E), the character viewer (-C) or the correspondence-file dialog (-9
// without both -l and -T). The commands that come before the dialogs (-R, -V,
// -X, -s and -S) win over them.
bool opensDialog(const Options& options);

// Clears the flags; the paths keep what they hold.
void resetOptions(Options& options);

// Reads the command line into options and opens the archive arguments in
// command-line order (none for the make-patch command); with -a they are
// opened for update, locked against other updaters for the whole run. Paths are made
// absolute, never cut: one the system cannot take is reported by name.
ParseResult parseOptions(int argc, char* argv[], Options& options, ArchiveSet& archives);

// The short-option string of varnol: the letters, a ':' after each that
// takes an argument.
const char* varnolOptionString();

// Puts the long options into options once the letters are read: --long and
// --json list (as -t does), --directory replaces -o. False after its message
// when the --directory path is one the system cannot take.
bool applyLongOptions(const LongOptions& longOptions, Options& options);

// Prints the usage text (it does not end the process).
void printUsage(const char* programName);

// "can not use %s: the path is too long.\n"
void reportPathTooLong(const char* path);
