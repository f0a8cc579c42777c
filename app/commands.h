// The commands the dispatcher runs. Each takes its own request (what the
// command line asked of it), prints its own console lines, never changes the
// current directory, and returns a summary from which the dispatcher takes the exit
// status: 0 when everything went well, 1 when something was reported and
// skipped, kFatalStatus when the run had to stop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/long_options.h"
#include "archive/archive_update.h"

namespace varnol {

class ArchiveSet;

constexpr int kFatalStatus = -1;

// The -m filter: entries whose name contains text as a byte substring.
struct EntryFilter {
    bool active = false;
    std::string text;  // EUC-KR bytes
    // --only: when any is given, only names that match one of them pass
    // (app/name_pattern.h), EUC-KR bytes.
    std::vector<std::string> patterns;
};

// The entries a command line names, as typed: -m (or the pattern of -X)
// and --only.
struct EntrySelection {
    std::optional<std::string> matchText;
    std::vector<std::string> patterns;
};

// The typed text as EUC-KR bytes when it converts, else as typed.
std::string typedToEucKr(const std::string& typed);
// The filter of a selection. The -m text and the --only patterns are
// converted from the locale's character set to EUC-KR when they convert, so
// that a name typed on a UTF-8 terminal matches; otherwise their bytes are
// used as typed.
EntryFilter entryFilterOf(const EntrySelection& selection);
bool passes(const EntryFilter& filter, const char* name);

// -t: "%d\t%s\n" for every entry that passes the filter.
struct ListSummary {
    int listed = 0;
};
ListSummary listEntries(const ArchiveSet& archives, const EntryFilter& filter);
// --long: the same entries with their sizes, flags, offset and archive in
// aligned columns under a heading line; --json: one JSON object per entry
// and line (app/entry_listing.cpp).
ListSummary listEntryColumns(const ArchiveSet& archives, const EntryFilter& filter);
ListSummary listEntriesAsJson(const ArchiveSet& archives, const EntryFilter& filter);

// --stdout NAME: the data of the entry NAME (typed in the locale's character
// set, / for \\) on standard output and nothing else there; every message
// goes to standard error. 0 when it was written whole, else 1.
int writeEntryToStandardOutput(ArchiveSet& archives, const std::string& typedName);

// -t -k: "filelist.txt" and "hangle.html" in the current directory.
struct ReportFileSummary {
    bool written = false;
};
ReportFileSummary writeCatalogueTemplate(const ArchiveSet& archives, const EntryFilter& filter);
ReportFileSummary writeHangleHtml(const ArchiveSet& archives, const EntryFilter& filter);

// The default command.
struct ExtractRequest {
    std::string outputDir;  // absolute; empty: the current directory
    EntryFilter filter;
    bool forceOverwrite = false;
    bool nameToId = false;
    bool useExtracted = false;
    bool hangle = false;
    bool quiet = false;    // --quiet: no "Now extract" and "No.%d is directory" lines
    unsigned threads = 0;  // threads that read and write (0: threadsFromEnvironment, else one per core)
};
struct ExtractSummary {
    int extracted = 0;
    int kept = 0;     // existing files left alone (no -f)
    int failed = 0;   // reported and not extracted
    bool outputMissing = false;  // the -o directory does not exist: nothing was done
};
ExtractSummary extractAll(ArchiveSet& archives, const ExtractRequest& request);

// The version a patch file is made in: its header's version number.
enum class PatchVersion : uint16_t {
    version1 = 0x103,  // -P
    version2 = 0x200,  // -p
};

// -p / -P: "update.gpf" from the "data" directory.
struct MakePatchRequest {
    PatchVersion version = PatchVersion::version2;
    bool hangle = false;
    bool forceOverwrite = false;
};
struct PatchSummary {
    bool alreadyThere = false;  // "update.gpf" exists and -f was not given: nothing done
    bool nothingToAdd = false;  // no file to add (no "data", or nothing in it could be added): nothing written
    bool created = false;
    bool complete = false;      // every write succeeded and the file took its place
    int added = 0;
    int notAdded = 0;           // files that could not be read or named
};
PatchSummary runMakePatch(const MakePatchRequest& request);

// -s / -S: removes from the base archive the entries the other archives hold.
enum class SubtractMode {
    byContents,  // -s: an entry goes when the other archives hold the same name and the same data
    byNames,     // -S: an entry goes when the other archives hold the same name
};
struct SubtractRequest {
    SubtractMode mode = SubtractMode::byContents;
    std::string basePath;  // absolute
};
UpdateResult runSubtract(const SubtractRequest& request, ArchiveSet& others);
// -a: merges the patch into the one open archive, in place.
struct MergeRequest {
    std::string patchFile;  // as given (not made absolute)
};
UpdateResult runApplyPatch(const MergeRequest& request, ArchiveSet& archives);

// -9 with -l and -T: "update.gpf" from a list file and a correspondence file.
struct CorrespondenceRequest {
    std::string listFileName;
    std::string taioFileName;
    PatchVersion version = PatchVersion::version1;
};
struct CorrespondenceSummary {
    bool ran = false;        // both files were opened
    int problems = 0;        // lines reported and skipped
    bool built = false;      // the patch was asked for
    PatchSummary patch;
};
CorrespondenceSummary runCorrespondencePatch(const CorrespondenceRequest& request);

// A command another program built beside this one runs: this program's name
// and every argument after it, as the letters were read (app/command_handoff.h).
struct HandOff {
    std::string programPath;
    std::vector<std::string> arguments;
};

// The dialogs: Easy mode and the character viewer, which may hand over to
// each other until one ends the run (mode follows the dialog shown), and the
// correspondence-file dialog (101). Where they run is chosen when the program
// is linked (its DIALOG_COMMANDS variant): in the program itself
// (app/dialog_commands_here.cpp), or, for varnol on Linux, which links no
// window library so that its batch commands start small, in varnol_dialogs
// beside it, which takes over the process with the whole command line
// (app/dialog_commands_handoff.cpp). dialogsRunHere: whether this program
// opens the archives for a dialog.
enum class DialogMode { easyMode, viewer, correspondence };
struct DialogRequest {
    DialogMode mode = DialogMode::easyMode;
    EntryFilter filter;  // -m: the entries Easy mode shows
    HandOff handOff;
};
bool dialogsRunHere();
int runDialogCommand(DialogRequest& request, ArchiveSet& archives);

// The parts of the dialogs run here.
int runCorrespondenceDialog();
// -C: the character viewer; kViewerToEasyMode hands over to Easy mode,
// kViewerNotShown means no window could be shown (reported).
int runViewerCommand(ArchiveSet& archives);

// -R: rewrites each archive compactly ("... is repacked: ..." per archive).
// Returns the run's status: 0 when every archive was repacked whole, 1 when
// any was refused, could not be repacked or had damaged entries dropped,
// kFatalStatus when an index could not be read at all.
struct RepackRequest {
    bool dropDamaged = false;  // -D: leave damaged entries out instead of refusing
};
int runRepack(const std::vector<std::string>& paths, const RepackRequest& request);

// -V: reads every entry of every open archive, prints a line per damaged
// entry and a summary per archive; the archives whose index could not be
// read have a summary of their own, in command-line order, and count in the
// total. Returns 0 when nothing is damaged, else 1.
struct UnreadableArchive {
    int openedBefore = 0;  // archives of the set that came before it
    std::string path;
};
int runVerify(const ArchiveSet& archives, const std::vector<UnreadableArchive>& unreadable = {});

// -X: sprites as PNG files. What it does is chosen when the program is
// linked (its SPRITE_EXPORT variant): varnol_sprites exports, drawing with
// Mesa's off-screen GL, and so does varnol.exe, drawing with WGL on a bitmap
// (app/sprite_export_here.cpp); varnol on Linux, whose GL is the window
// system's, hands the process and the whole command line to varnol_sprites
// beside it (app/sprite_export_handoff.cpp).
// spriteExportRunsHere: whether this program opens the archives for -X.
struct SpriteExportRequest {
    EntryFilter filter;     // the pattern of -X, and --only
    std::string outputDir;  // absolute; empty: the current directory
    bool forceOverwrite = false;
    bool hangle = false;
    bool useExtracted = false;
    HandOff handOff;
};
bool spriteExportRunsHere();
int runSpriteExport(ArchiveSet& archives, const SpriteExportRequest& request);

// The threads extraction, -X and -V use as the environment asks
// (VARNOL_THREADS=N, 1 to 256), or 0 when it does not: one per core.
unsigned threadsFromEnvironment();

// Exit statuses of the summaries.
int exitStatus(const ExtractSummary& summary);
int exitStatus(const PatchSummary& summary);
int exitStatus(const CorrespondenceSummary& summary);
int exitStatus(UpdateResult result);

// The whole program: returns the process's exit status.
int runVarnol(int argc, char* argv[]);

}  // namespace varnol
