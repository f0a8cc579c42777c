/*
 * Turns argv and the long options into one CommandLine. scanLetters fills Letters, chooseCommand
 * picks a single command from them, archiveAccessOf settles how the archive arguments are to be
 * opened, and requestFor packs the settings that command needs. parseCommandLine runs these steps
 * in that order: the scanner's index marks the first archive argument only once scanning is over,
 * and the output directory and hand-off data must be settled before the request is built from
 * them.
 */
#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "common/option_scanner.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

// The letters after T: are the commands beyond the original set.
constexpr char kOptionString[] = "9Efkhiutps:S:CPa:l:m:o:T:RDVX:";

// The letters as the scanner read them; when one is given twice, the later wins.
struct Letters {
    bool usage = false;  // -h
    // Empty means neither -s nor -S was given. When set, its value tells the two apart and
    // subtractBase belongs to it.
    std::optional<SubtractMode> subtract;
    std::string subtractBase;  // absolute
    bool easyMode = false;
    bool viewer = false;
    bool correspondence = false;
    bool nameToId = false;
    bool forceOverwrite = false;
    std::string outputDir;  // absolute
    bool useExtracted = false;
    std::optional<std::string> matchText;  // as typed
    bool listOnly = false;
    bool hangle = false;
    // Does double duty: alone it selects the makePatch command, while beside -9 -l -T it only
    // supplies the patch version.
    std::optional<PatchVersion> makePatch;
    std::optional<std::string> patchFile;  // as given
    std::optional<std::string> listFileName;
    std::optional<std::string> taioFileName;
    bool repack = false;
    bool dropDamaged = false;
    bool verify = false;
    std::optional<std::string> exportPattern;  // as typed
};

// The absolute form of a path argument (text in the local code page). False
// (the argument kept in refused) when the system cannot take it.
bool absolutePath(const char* argument, std::string& target, std::string& refused) {
    // An empty result from fullPath counts as the refusal. target is then left as it was, so an
    // earlier value survives.
    const std::string full = platform::fullPath(platform::nameFromLocalText(argument));
    if (full.empty()) {
        // Only the first refused argument is kept, because the error message names a single path.
        if (refused.empty()) refused = argument;
        return false;
    }
    target = full;
    return true;
}

// Reads the letters; unknown letters and missing arguments are ignored, -h
// ends the reading. refused receives the first path that cannot be taken.
void scanLetters(OptionScanner& scanner, int argc, char* argv[], Letters& letters, std::string& refused) {
    // An int rather than a char, so that the -1 that ends the loop stays distinct from every
    // letter.
    int option;
    while ((option = nextOption(scanner, argc, argv, kOptionString)) != -1) {
        switch (option) {
        case '9': letters.correspondence = true; break;
        case 'E': letters.easyMode = true; break;
        case 'C': letters.viewer = true; break;
        case 'f': letters.forceOverwrite = true; break;
        case 'k': letters.hangle = true; break;
        case 'i': letters.nameToId = true; break;
        case 'u': letters.useExtracted = true; break;
        case 't': letters.listOnly = true; break;
        case 'p': letters.makePatch = PatchVersion::version2; break;
        case 'P': letters.makePatch = PatchVersion::version1; break;
        // Returns at once, so letters after -h are never read and the -u/-k adjustment below is
        // skipped. Neither matters, since parseCommandLine then leaves the usage command in place.
        case 'h': letters.usage = true; return;
        case 's':
        case 'S':
            // Both letters share one mode and one base, so the later one replaces both: "-s A -S
            // B" compares by names against B.
            letters.subtract = option == 's' ? SubtractMode::byContents : SubtractMode::byNames;
            // The result can be ignored here and for -o, because a failure is remembered in
            // refused and parseCommandLine checks that after the scan.
            absolutePath(scanner.argument, letters.subtractBase, refused);
            break;
        case 'o': absolutePath(scanner.argument, letters.outputDir, refused); break;
        case 'a': letters.patchFile = platform::nameFromLocalText(scanner.argument); break;
        case 'm': letters.matchText = scanner.argument; break;
        case 'l': letters.listFileName = platform::nameFromLocalText(scanner.argument); break;
        case 'T': letters.taioFileName = platform::nameFromLocalText(scanner.argument); break;
        case 'R': letters.repack = true; break;
        case 'D': letters.dropDamaged = true; break;
        case 'V': letters.verify = true; break;
        case 'X': letters.exportPattern = scanner.argument; break;
        default: break;  // unknown letters and missing arguments are ignored
        }
    }
    // Done after the loop so that the order of the letters does not matter: "-u -k" and "-k -u"
    // both end with hangle off.
    if (letters.useExtracted) letters.hangle = false;  // -u cancels -k
}

// The one place that says which command wins when several are asked for.
Command chooseCommand(const Letters& letters, const LongOptions& longOptions) {
    // The order of these tests is the precedence, and it has to stay in step with the order of the
    // Command enumerators, which is documented as the rule. For example, "-t -V" verifies and "-V
    // -R" repacks.
    if (letters.repack) return Command::repack;
    if (letters.verify) return Command::verify;
    if (letters.exportPattern) return Command::exportSprites;
    if (letters.subtract) {
        return *letters.subtract == SubtractMode::byContents ? Command::subtractByContents : Command::subtractByNames;
    }
    if (letters.easyMode) return Command::easyMode;
    if (letters.viewer) return Command::viewer;
    if (letters.correspondence) {
        // Both file names are needed to run without the dialog. With only -l or only -T, the
        // dialog is chosen and the one name given is not used.
        return letters.listFileName && letters.taioFileName ? Command::correspondencePatch
                                                            : Command::correspondenceDialog;
    }
    if (letters.patchFile) return Command::merge;
    if (letters.makePatch) return Command::makePatch;
    if (longOptions.stdoutEntry) return Command::entryToStandardOutput;
    // A list format other than plain asks for a listing by itself, without -t. --stdout was tested
    // before, so it wins over both.
    if (letters.listOnly || longOptions.listFormat != ListFormat::plain) return Command::list;
    return Command::extract;
}

// These three commands share DialogRequest and the hand-off rule in runsElsewhere. A new dialog
// command must be added here as well as in dialogModeOf and requestFor.
bool isDialog(Command command) {
    return command == Command::easyMode || command == Command::viewer || command == Command::correspondenceDialog;
}

// Whether a program beside this one runs the command, opening the archives itself.
bool runsElsewhere(Command command) {
    // The export is tested first because it is not a dialog and has its own answer to whether it
    // runs in this program.
    if (command == Command::exportSprites) return !spriteExportRunsHere();
    return isDialog(command) && !dialogsRunHere();
}

// The first matching rule wins, so the order matters. A command that runs elsewhere comes first,
// because the other program opens the archives and this one must not open or lock them as well.
ArchiveAccess archiveAccessOf(Command command, const Letters& letters) {
    if (runsElsewhere(command)) return ArchiveAccess::none;
    if (command == Command::repack) return ArchiveAccess::pathsOnly;  // each archive is repacked from its file
    // -V and -X only read their archives, whatever else the line asks: a -p
    // beside them must not leave them nothing to read.
    if (command == Command::verify || command == Command::exportSprites) return ArchiveAccess::read;
    if (letters.makePatch) return ArchiveAccess::none;  // -p and -P open no archive, whatever runs
    // The archive -a changes is locked before its index is read.
    return letters.patchFile && !letters.subtract ? ArchiveAccess::update : ArchiveAccess::read;
}

// Meant for the three dialog commands only: anything other than easyMode and viewer comes back as
// correspondence. requestFor calls it just for those three.
DialogMode dialogModeOf(Command command) {
    if (command == Command::easyMode) return DialogMode::easyMode;
    if (command == Command::viewer) return DialogMode::viewer;
    return DialogMode::correspondence;
}

// Holds references to locals of parseCommandLine, so it may be used only during the requestFor
// call it is built for and must not be stored.
struct Sources {
    const Letters& letters;
    const LongOptions& longOptions;
    const std::string& outputDir;  // -o, or --directory when given
    const HandOff& handOff;
};

// The text comes from the caller because it depends on the command: -X passes its own pattern,
// while listing, extraction and the dialogs pass the -m text. The long options' patterns are added
// in every case.
EntryFilter filterOf(const Sources& from, const std::optional<std::string>& matchText) {
    return entryFilterOf(EntrySelection{matchText, from.longOptions.patterns});
}

// The optionals are dereferenced without a test. That holds because chooseCommand returns each of
// these commands only when the matching optional is set, for example merge only with patchFile. A
// change to the conditions there must keep this true.
CommandRequest requestFor(Command command, const Sources& from) {
    const Letters& letters = from.letters;
    switch (command) {
    case Command::usage:
    // Neither command has settings, so the variant holds its empty alternative.
    case Command::verify: return std::monostate();
    case Command::repack: return RepackRequest{letters.dropDamaged};
    case Command::exportSprites:
        return SpriteExportRequest{filterOf(from, letters.exportPattern),
                                   from.outputDir,
                                   letters.forceOverwrite,
                                   letters.hangle,
                                   letters.useExtracted,
                                   from.handOff};
    case Command::subtractByContents:
    case Command::subtractByNames: return SubtractRequest{*letters.subtract, letters.subtractBase};
    case Command::easyMode:
    case Command::viewer:
    case Command::correspondenceDialog:
        return DialogRequest{dialogModeOf(command), filterOf(from, letters.matchText), from.handOff};
    case Command::correspondencePatch:
        // Without -p or -P the patch is version 1. "-9 -p -l A -T B" makes it version 2.
        return CorrespondenceRequest{*letters.listFileName, *letters.taioFileName,
                                     letters.makePatch.value_or(PatchVersion::version1)};
    case Command::merge: return MergeRequest{*letters.patchFile};
    case Command::makePatch: return MakePatchRequest{*letters.makePatch, letters.hangle, letters.forceOverwrite};
    case Command::entryToStandardOutput: return StandardOutputRequest{*from.longOptions.stdoutEntry};
    case Command::list:
        return ListRequest{from.longOptions.listFormat, filterOf(from, letters.matchText), letters.hangle};
    // The default command leaves the switch and is filled in field by field below, as it takes the
    // most settings.
    case Command::extract: break;
    }
    ExtractionRequest extraction;
    extraction.files.outputDir = from.outputDir;
    extraction.files.filter = filterOf(from, letters.matchText);
    extraction.files.forceOverwrite = letters.forceOverwrite;
    extraction.files.nameToId = letters.nameToId;
    extraction.files.useExtracted = letters.useExtracted;
    extraction.files.hangle = letters.hangle;
    extraction.files.quiet = from.longOptions.quiet;
    // Only --directory asks for the directory to be made. With -o alone this stays false, even
    // though both end up in outputDir.
    extraction.createOutputDir = from.longOptions.directory.has_value();
    return extraction;
}

}  // namespace

const char* varnolOptionString() { return kOptionString; }

void reportPathTooLong(const char* path) { std::printf("can not use %s: the path is too long.\n", path); }

// The result is false only for a refused path among the letters. No arguments and -h both return
// true with the usage command, and a refused --directory also returns true, with the path left in
// line.
bool parseCommandLine(int argc, char* argv[], const LongOptions& longOptions, CommandLine& line) {
    // Resets whatever the caller passed in, so the early returns below leave Command::usage, an
    // empty request and no archives.
    line = CommandLine();
    if (argc <= 1) return true;  // the usage text
    OptionScanner scanner;
    Letters letters;
    std::string refused;
    scanLetters(scanner, argc, argv, letters, refused);
    // Tested before refused, so -h still shows the usage text when a path before it could not be
    // taken.
    if (letters.usage) return true;
    if (!refused.empty()) {
        reportPathTooLong(refused.c_str());
        return false;
    }
    line.command = chooseCommand(letters, longOptions);
    // Everything from the scanner's index on is an archive argument. When the letters use up the
    // whole line, the list is empty.
    line.archiveArguments.assign(argv + scanner.index, argv + argc);
    line.archiveAccess = archiveAccessOf(line.command, letters);

    // --directory replaces -o.
    std::string outputDir = letters.outputDir;
    // A refused --directory does not stop the reading: outputDir keeps the -o value and the path
    // is recorded for the dispatcher to report later.
    if (longOptions.directory) {
        std::string refusedDirectory;
        if (!absolutePath(longOptions.directory->c_str(), outputDir, refusedDirectory)) {
            line.refusedDirectory = refusedDirectory;
        }
    }
    // The program that exports or shows the dialog gets every argument the letters were read from.
    HandOff handOff;
    // Filled only when another program takes over; otherwise the request carries an empty
    // hand-off. The arguments start at argv[1], since argv[0] travels separately as programPath.
    if (runsElsewhere(line.command)) {
        handOff.programPath = argv[0];
        handOff.arguments.assign(argv + 1, argv + argc);
    }
    // Built last, because it reads the final outputDir and handOff through the references in
    // Sources.
    line.request = requestFor(line.command, Sources{letters, longOptions, outputDir, handOff});
    return true;
}

void printUsage(const char* programName) {
    const char* p = programName;
    // __DATE__ and __TIME__ give the moment this source file was compiled, so rebuilding other
    // files alone does not change them.
    std::printf("This program extract PAK/GRF/GPF file of **. Build %s %s.\n\n", __DATE__, __TIME__);
    std::printf("Usage:\n\t%s [-fituk] [-m STR] [-o DIR] PAK/GRF/GPF_file1 ...\n", p);
    std::printf("\t  If you execute with no options,\n");
    std::printf("\t  extract all files in current directory.\n");
    std::printf("\tor, %s -p -k or -P -k\n", p);
    std::printf("\tor, %s -9 [[-p or -P] -l listfilename -T taiofilename]\n", p);
    std::printf("\tor, %s -a GPF_file GRF_file\n", p);
    std::printf("\tor, %s -C GRF/GPF_file\n", p);
    std::printf("\tor, %s -E PAK/GRF/GPF_file\n", p);
    std::printf("\tor, %s -s|-S GRF_orig GRF/GPF_file\n\n", p);
    std::printf("\tor, %s -h\n\n", p);
    std::printf("Options:\n");
    std::printf("  -9        Can make patch on Win98/ME.\n");
    std::printf("  -a GPF    Patch GPF file to GRF file.\n");
    std::printf("  -f        Force extract. If exist file of same filename,\n");
    std::printf("            old file is overwritten.\n");
    std::printf("  -i        If this option is setted in extract, filename chages to ID.\n");
    std::printf("            If you use Win98/ME and extract GRF/GPF, you must set this opt.\n");
    std::printf("  -k        Extract/Make in Hangle(use Unicode.\n");
    std::printf("             UTF-16LE in Windows. UTF-8 in Linux)\n");
    std::printf("            If use -u and -k same time, -kk is NOT effective.\n");
    std::printf("  -m STR    Extract or list ONLY files that\n");
    std::printf("            matched a part of filename with STRing.\n");
    std::printf("  -u        Use extracted data in **.\n");
    std::printf("  -o DIR    Extract in indicated DIRectory.\n");
    std::printf("  -t        List files. NOT extract.\n");
    std::printf("  -p -k     Make patch file \"update.gpf\" in version 2.\n");
    std::printf("  -P -k     Make patch file \"update.gpf\" in version 1.\n");
    std::printf("            It is needed files are in \"data\" directory.\n");
    std::printf("  -C        Character viewer mode.\n");
    std::printf("  -E        Easy mode. But ...\n");
    std::printf("  -s GRF_O  Subtruct GRF/GPF from GRF_O with data comparison.\n");
    std::printf("  -S GRF_O  Subtrcut GRF/GPF from GRF_O without data comparison.\n\n");
    std::printf("  -h        Show this.\n\n");
    std::printf("\tor, %s -R [-D] GRF/GPF_file ...\n", p);
    std::printf("\tor, %s -V PAK/GRF/GPF_file ...\n", p);
    std::printf("\tor, %s -X STR [-f] [-o DIR] PAK/GRF/GPF_file ...\n\n", p);
    std::printf("  -R        Repack: rewrite each archive without the bytes no entry uses.\n");
    std::printf("  -D        With -R, drop damaged entries instead of refusing to repack.\n");
    std::printf("  -V        Verify: read every entry, list the damaged ones. Writes nothing.\n");
    std::printf("  -X STR    Export the SPR files whose name contains STR as PNG pictures:\n");
    std::printf("            their frames, and their ACT's frames as the viewer draws them.\n\n");
}

}  // namespace varnol
