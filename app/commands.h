// The commands the dispatcher runs. Each returns the exit status it wants for
// the run: 0 when everything went well, 1 when something was reported and
// skipped, kFatalStatus when the run had to stop.
#pragma once

#include "app/options.h"

class ArchiveSet;
enum class UpdateResult;

constexpr int kFatalStatus = -1;

// -t: "%d\t%s\n" for every entry that passes the -m filter.
int listEntries(const Options& options, const ArchiveSet& archives);
// -t -k: "filelist.txt" and "hangle.html" in the current directory.
int writeCatalogueTemplate(const Options& options, const ArchiveSet& archives);
int writeHangleHtml(const Options& options, const ArchiveSet& archives);
// The default command.
int extractAll(const Options& options, ArchiveSet& archives);
// -p / -P: "update.gpf" from the "data" directory.
int runMakePatch(const Options& options, ArchiveSet& archives);

// -s / -S: removes from the base archive the entries the other archives hold.
int runSubtract(const Options& options, ArchiveSet& archives);
// -a: merges the patch into the one open archive, in place.
int runApplyPatch(const Options& options, ArchiveSet& archives);
// -9: "update.gpf" from a list file and a correspondence file (batch mode
// with -l and -T, else dialog 101).
int runCorrespondencePatch(const Options& options);
int runCorrespondenceDialog();
// -C: the character viewer; kViewerToEasyMode hands over to Easy mode,
// kViewerNotShown means no window could be shown (reported).
int runViewerCommand(ArchiveSet& archives);
// The exit status of an in-place update.
int updateStatus(UpdateResult result);

// Runs the one command the options select (the two dialog modes may hand over
// to each other) and returns the run's exit status.
int dispatchCommand(int argc, char* argv[], Options& options, ArchiveSet& archives);
