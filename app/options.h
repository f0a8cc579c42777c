// The command line of varnol read into the one command it runs and that
// command's request. Reading it never opens a file: the archive arguments
// are opened by the dispatcher (app/dispatch.cpp), after the reading.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/commands.h"
#include "app/long_options.h"

namespace varnol {

class ArchiveSet;

// Every command of varnol. When the command line asks for several, the one
// that comes first here runs.
enum class Command {
    usage,                  // no arguments or -h: the usage text
    repack,                 // -R
    verify,                 // -V
    exportSprites,          // -X
    subtractByContents,     // -s
    subtractByNames,        // -S
    easyMode,               // -E
    viewer,                 // -C
    correspondenceDialog,   // -9 without both -l and -T
    correspondencePatch,    // -9 -l -T
    merge,                  // -a
    makePatch,              // -p, -P
    entryToStandardOutput,  // --stdout
    list,                   // -t, --long, --json
    extract,                // the default
};

// -t, --long, --json.
struct ListRequest {
    ListFormat format = ListFormat::plain;
    EntryFilter filter;
    bool reports = false;  // -k: "filelist.txt" and "hangle.html" too
};

// --stdout NAME.
struct StandardOutputRequest {
    std::string entryName;  // as typed
};

// The default command.
struct ExtractionRequest {
    ExtractRequest files;
    bool createOutputDir = false;  // --directory: the output directory is made when missing
};

using CommandRequest = std::variant<std::monostate, RepackRequest, SpriteExportRequest, SubtractRequest, DialogRequest,
                                    CorrespondenceRequest, MergeRequest, MakePatchRequest, StandardOutputRequest,
                                    ListRequest, ExtractionRequest>;

// What the dispatcher does with the archive arguments before the command runs.
enum class ArchiveAccess {
    none,       // nothing: the command opens none, or another program runs it
    pathsOnly,  // made absolute: the command opens each of them itself (-R)
    read,       // opened into the set, in command-line order
    update,     // the same, each locked against other updaters for the whole run (-a)
};

struct CommandLine {
    Command command = Command::usage;
    CommandRequest request;                     // the command's own (none for usage and -V)
    std::vector<std::string> archiveArguments;  // as typed, in command-line order
    ArchiveAccess archiveAccess = ArchiveAccess::none;
    // --directory with a path the system cannot take: reported (and the run
    // ended) once the archives are opened.
    std::optional<std::string> refusedDirectory;
};

// Reads the letters (argv, the long options already taken out) and the long
// options into line. Paths of -o, -s, -S and --directory are made absolute,
// never cut; one the system cannot take among the letters is reported by
// name, and the result is false (the run ends with 1).
bool parseCommandLine(int argc, char* argv[], const LongOptions& longOptions, CommandLine& line);

// The short-option string of varnol: the letters, a ':' after each that
// takes an argument.
const char* varnolOptionString();

// Opens the archive arguments as line asks and runs the one command (the two
// dialog modes may hand over to each other); returns the run's exit status.
int dispatchCommand(CommandLine& line, ArchiveSet& archives);

// Prints the usage text (it does not end the process).
void printUsage(const char* programName);

// "can not use %s: the path is too long.\n"
void reportPathTooLong(const char* path);

}  // namespace varnol
