#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "archive/archive_set.h"
#include "common/option_scanner.h"
#include "platform/file_system.h"

namespace {

// The letters after T: are the commands beyond the original set.
constexpr char kOptionString[] = "9Efkhiutps:S:CPa:l:m:o:T:RDVX:";

// The absolute form of a path argument (text in the local code page). False
// (the argument kept in refused) when the system cannot take it.
bool absolutePath(const char* argument, std::string& target, std::string& refused) {
    const std::string full = platform::fullPath(platform::nameFromLocalText(argument));
    if (full.empty()) {
        if (refused.empty()) refused = argument;
        return false;
    }
    target = full;
    return true;
}

}  // namespace

void resetOptions(Options& options) {
    options.subtractMode = 0;
    options.easyMode = false;
    options.viewerMode = false;
    options.correspondencePatch = false;
    options.nameToId = false;
    options.forceOverwrite = false;
    options.useExtracted = false;
    options.matchFilter = false;
    options.listOnly = false;
    options.hangle = false;
    options.makePatch = 0;
    options.applyPatch = false;
    options.correspondencePatchVersion = 0;
    options.repack = false;
    options.dropDamaged = false;
    options.verify = false;
    options.archivePaths.clear();
    options.unreadableIndexes.clear();
    options.exportSprites = false;
}

const char* varnolOptionString() { return kOptionString; }

bool applyLongOptions(const LongOptions& longOptions, Options& options) {
    options.entryPatterns = longOptions.patterns;
    options.listFormat = longOptions.listFormat;
    if (options.listFormat != ListFormat::plain) options.listOnly = true;
    options.stdoutEntry = longOptions.stdoutEntry;
    options.quiet = longOptions.quiet;
    if (longOptions.directory) {
        std::string refused;
        if (!absolutePath(longOptions.directory->c_str(), options.outputDir, refused)) {
            reportPathTooLong(refused.c_str());
            return false;
        }
        options.createOutputDir = true;
    }
    return true;
}

void reportPathTooLong(const char* path) { std::printf("can not use %s: the path is too long.\n", path); }

bool opensDialog(const Options& options) {
    if (options.repack || options.verify || options.exportSprites || options.subtractMode > 0) return false;
    if (options.easyMode || options.viewerMode) return true;
    return options.correspondencePatch && !(options.listFileName && options.taioFileName);
}

ParseResult parseOptions(int argc, char* argv[], Options& options, ArchiveSet& archives) {
    ParseResult result;
    if (argc <= 1) {
        result.outcome = ParseOutcome::usage;
        return result;
    }
    resetOptions(options);
    OptionScanner scanner;
    std::string refused;
    int option;
    while ((option = nextOption(scanner, argc, argv, kOptionString)) != -1) {
        switch (option) {
        case '9': options.correspondencePatch = true; break;
        case 'E': options.easyMode = true; break;
        case 'C': options.viewerMode = true; break;
        case 'f': options.forceOverwrite = true; break;
        case 'k': options.hangle = true; break;
        case 'i': options.nameToId = true; break;
        case 'u': options.useExtracted = true; break;
        case 't': options.listOnly = true; break;
        case 'p': options.makePatch = 2; break;
        case 'P': options.makePatch = 1; break;
        case 'h':
            result.outcome = ParseOutcome::usage;
            return result;
        case 's':
        case 'S':
            options.subtractMode = option == 's' ? 2 : 1;
            absolutePath(scanner.argument, options.subtractBase, refused);
            break;
        case 'o': absolutePath(scanner.argument, options.outputDir, refused); break;
        case 'a':
            options.applyPatch = true;
            options.patchFile = platform::nameFromLocalText(scanner.argument);
            break;
        case 'm':
            options.matchFilter = true;
            options.matchText = scanner.argument;
            break;
        case 'l': options.listFileName = platform::nameFromLocalText(scanner.argument); break;
        case 'T': options.taioFileName = platform::nameFromLocalText(scanner.argument); break;
        case 'R': options.repack = true; break;
        case 'D': options.dropDamaged = true; break;
        case 'V': options.verify = true; break;
        case 'X':
            options.exportSprites = true;
            options.exportPattern = scanner.argument;
            break;
        default: break;  // unknown letters and missing arguments are ignored
        }
    }
    if (!refused.empty()) {
        reportPathTooLong(refused.c_str());
        result.outcome = ParseOutcome::pathRefused;
        return result;
    }
    if (options.useExtracted) options.hangle = false;  // -u cancels -k
    if (options.correspondencePatch) {
        options.correspondencePatchVersion = options.makePatch != 0 ? options.makePatch : 1;
    }
    if ((options.exportSprites && !options.repack && !options.verify && !spriteExportRunsHere()) ||
        (opensDialog(options) && !dialogsRunHere())) {
        // The program that exports or shows the dialog opens the archives itself.
        options.programPath = argv[0];
        options.commandArguments.assign(argv + 1, argv + argc);
        return result;
    }
    if (options.repack) {
        // Each archive is repacked on its own, from its file: none is opened here.
        for (int i = scanner.index; i < argc; ++i) {
            const std::string path = platform::fullPath(platform::nameFromLocalText(argv[i]));
            if (path.empty()) {
                reportPathTooLong(argv[i]);
                ++result.archivesNotOpened;
                continue;
            }
            options.archivePaths.push_back(path);
        }
        return result;
    }
    if (options.makePatch != 0) return result;  // make-patch opens no archive

    // The archive -a changes is locked before its index is read.
    const bool forUpdate = options.applyPatch && options.subtractMode == 0;
    for (int i = scanner.index; i < argc; ++i) {
        const std::string path = platform::fullPath(platform::nameFromLocalText(argv[i]));
        if (path.empty()) {
            reportPathTooLong(argv[i]);
            ++result.archivesNotOpened;
            continue;
        }
        switch (forUpdate ? archives.openArchiveForUpdate(path.c_str()) : archives.openArchive(path.c_str())) {
        case OpenResult::opened: break;
        case OpenResult::busy:
            result.outcome = ParseOutcome::busy;
            return result;
        case OpenResult::damaged: ++result.damagedArchives; break;
        case OpenResult::rejected: ++result.archivesNotOpened; break;
        case OpenResult::fatal:
            if (options.verify) {  // the check goes on with the next archive
                options.unreadableIndexes.push_back({archives.archiveCount(), path});
                ++result.damagedArchives;
                break;
            }
            result.outcome = ParseOutcome::fatal;
            return result;
        }
    }
    return result;
}
void printUsage(const char* programName) {
    const char* p = programName;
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
