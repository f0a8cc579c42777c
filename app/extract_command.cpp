// The extract command: every entry is written to a file below the base
// directory, recreating its directory path. Entry names are made safe by the
// extraction's output paths (extraction/output_paths.h). Nothing is ever
// written through a symbolic link already in the output tree: a link where a
// file goes counts as an existing file (and is itself replaced with -f), a
// link where a directory goes stops the entries below it.
#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/progress.h"
#include "archive/archive_set.h"
#include "extraction/extract_pipeline.h"
#include "extraction/file_names.h"
#include "extraction/output_paths.h"
#include "pipeline/work_pool.h"
#include "platform/file.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

struct ExtractContext {
    const ExtractRequest& request;
    ArchiveSet& archives;
    std::string baseDirectory;
    std::unordered_set<std::string> knownDirectories;  // real directories, made or checked in this run
    ExtractSummary summary;
    ExtractPipeline* pipeline = nullptr;
    ProgressScope* progress = nullptr;
    Reporter reporter;  // the pipeline's: the archives' reports, and the progress line
    // The files handed to the pipeline, by the hash of their collisionKey: an
    // entry whose file or directory has one of these waits for the entries
    // before it (a hash shared by two keys only makes it wait for nothing).
    // Only entries still under way matter: the keys of finished ones are let
    // go as the extraction goes, so that the set stays as small as the
    // pipeline's window, whatever the number of entries.
    std::unordered_map<size_t, uint64_t> filesAdded;  // key -> the number of the last entry added with it
    std::deque<std::pair<uint64_t, size_t>> addedInOrder;  // (number, key) in adding order
    uint64_t entriesAdded = 0;  // entries handed to the pipeline so far
    DirectoryMemo lastDirectories;
};

// Two paths that may name the same file (on a file system that ignores the
// case of letters, or by the system's own rules) have the same key; its hash.
size_t collisionKey(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\') c = '/';
    }
    return std::hash<std::string>()(key);
}

// Before anything is made at path: where an earlier entry's file may be
// there, that entry is finished first, so that what this one finds is what
// it would find had every entry before it been done in turn.
void settleBefore(ExtractContext& context, const std::string& path) {
    if (context.filesAdded.count(collisionKey(path)) == 0) return;
    context.pipeline->settle();
    context.filesAdded.clear();
    context.addedInOrder.clear();
}

// Keeps key for the entry about to be added, and lets go of the keys of the
// entries the pipeline has finished since the last look.
void rememberFile(ExtractContext& context, size_t key) {
    context.filesAdded[key] = context.entriesAdded;
    context.addedInOrder.emplace_back(context.entriesAdded, key);
    constexpr size_t kLookEvery = 4096;
    if (context.addedInOrder.size() < kLookEvery) return;
    const uint64_t finished = context.pipeline->finishedCount();
    while (!context.addedInOrder.empty() && context.addedInOrder.front().first < finished) {
        const auto [number, old] = context.addedInOrder.front();
        context.addedInOrder.pop_front();
        const auto found = context.filesAdded.find(old);
        if (found != context.filesAdded.end() && found->second == number) context.filesAdded.erase(found);
    }
}

// Hands the entry's file to the pipeline: its data (the entry of that name
// the archives give last) is written at path; shownAs is the name used in
// messages.
void extractFile(ExtractContext& context, ExtractJob& job, const TableEntry& entry, const std::string& path,
                 const std::string& shownAs) {
    settleBefore(context, path);
    rememberFile(context, collisionKey(path));
    job.entry = context.archives.findEntry(entry.name);
    job.path = path;
    job.shownAs = shownAs;
}

void extractPath(ExtractContext& context, ExtractJob& job, const TableEntry& entry) {
    OutputPathRules rules;
    rules.hangle = context.request.hangle;
    rules.useExtracted = context.request.useExtracted;
    rules.beforeMakingDirectory = [&context](const std::string& path) { settleBefore(context, path); };
    rules.lastDirectories = &context.lastDirectories;
    std::string path;
    std::string fileName;
    if (!prepareEntryPath(context.baseDirectory, entry.name, rules, context.knownDirectories, path, fileName,
                          holdingReporter(job.reports))) {
        ++context.summary.failed;
        return;
    }
    extractFile(context, job, entry, path, fileName);
}

// The archives' reports as they are, progress on the command's line.
Reporter pipelineReporter(ExtractContext& context) {
    Reporter reporter;
    reporter.context = &context;
    reporter.report = [](void* self, const Report& event) {
        report(static_cast<ExtractContext*>(self)->archives.reporter(), event);
    };
    reporter.progress = [](void* self, uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal) {
        static_cast<ExtractContext*>(self)->progress->update(done, total, bytesDone, bytesTotal);
    };
    return reporter;
}

void holdEntryReport(ExtractJob& job, ReportKind kind, const char* entry, int number, int count) {
    Report event;
    event.kind = kind;
    event.entry = entry;
    event.count = static_cast<uint64_t>(number);
    event.limit = static_cast<uint64_t>(count);
    report(holdingReporter(job.reports), event);
}

// The directory the files go below: the output directory asked for, or the
// current one, and its "data" directory when files are named by number.
// False, with the summary telling why, when there is none to be had.
bool chooseBaseDirectory(ExtractContext& context) {
    const ExtractRequest& request = context.request;
    if (!request.outputDir.empty()) {
        if (!platform::isDirectory(request.outputDir)) {
            consolePrint("Can not found directory %s\n", request.outputDir.c_str());
            context.summary.outputMissing = true;
            return false;
        }
        context.baseDirectory = request.outputDir;
    } else {
        context.baseDirectory = platform::currentDirectory();
    }
    if (!request.nameToId) return true;
    context.baseDirectory = platform::joinPath(context.baseDirectory, "data");
    errno = 0;
    if (platform::makeDirectory(context.baseDirectory)) return true;
    const int error = errno;
    consolePrint("can not create directory %s.\n", "data");
    if (firstFailureWith(error)) consoleWarn(failureCause(error, "varnol: can not create " + context.baseDirectory));
    ++context.summary.failed;
    return false;
}

// What the progress line counts up to.
struct ExtractWork {
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// Without a filter the line counts as the "Now extract %d/%d" lines do:
// by table position, directories included; with one, the files that pass.
ExtractWork workToDo(const ExtractContext& context, bool byPosition) {
    const int count = context.archives.entryCount();
    ExtractWork work;
    for (int i = 0; context.progress->active() && i < count; ++i) {
        const TableEntry& entry = context.archives.entryAt(i);
        if (isDirectory(entry) || !passes(context.request.filter, entry.name)) continue;
        ++work.files;
        work.bytes += entry.realLength;
    }
    if (byPosition) work.files = static_cast<uint64_t>(count);
    return work;
}

// The "Now extract" line of a file entry, held in its job.
void holdStartingReport(const ExtractRequest& request, ExtractJob& job, const TableEntry& entry, int number,
                        int count) {
    if (request.quiet) return;  // --quiet: only what goes wrong is said
    if (request.filter.active) {
        holdEntryReport(job, ReportKind::extractStarting, entry.name, 0, 0);
    } else {
        holdEntryReport(job, ReportKind::extractStarting, nullptr, number, count);
    }
}

// The job of the entry at table position number (from 1).
ExtractJob jobFor(ExtractContext& context, const TableEntry& entry, int number, bool byPosition) {
    const ExtractRequest& request = context.request;
    ExtractJob job;
    job.counted = byPosition;
    job.position = byPosition ? static_cast<uint64_t>(number) : 0;
    if (isDirectory(entry)) {
        if (!request.quiet) holdEntryReport(job, ReportKind::extractDirectoryEntry, nullptr, number, 0);
        return job;
    }
    holdStartingReport(request, job, entry, number, context.archives.entryCount());
    if (request.nameToId) {
        const std::string name = numberedFileName(number, entry.name);
        const std::string native = nativeComponent(request.hangle, name, holdingReporter(job.reports));
        extractFile(context, job, entry, platform::joinPath(context.baseDirectory, native), name);
    } else {
        extractPath(context, job, entry);
    }
    job.counted = true;
    job.realLength = entry.realLength;
    return job;
}

// This thread makes the directories in table order and hands each file
// to the pipeline, whose workers read, decipher and inflate the entries
// and write their files side by side; the lines come out in table order.
ExtractTotals extractEntries(ExtractContext& context, bool byPosition, const ExtractWork& work) {
    const ExtractRequest& request = context.request;
    const unsigned threads = threadsToUse(request.threads != 0 ? request.threads : threadsFromEnvironment());
    ExtractPipeline pipeline(context.archives.reader(), context.reporter, request.forceOverwrite, threads, work.files,
                             work.bytes);
    context.pipeline = &pipeline;
    const int count = context.archives.entryCount();
    for (int i = 1; i <= count; ++i) {
        const TableEntry& entry = context.archives.entryAt(i - 1);
        if (!passes(request.filter, entry.name)) continue;
        pipeline.add(jobFor(context, entry, i, byPosition));
        ++context.entriesAdded;
    }
    pipeline.settle();
    ExtractTotals totals = pipeline.totals();
    context.pipeline = nullptr;
    return totals;
}

}  // namespace

ExtractSummary extractAll(ArchiveSet& archives, const ExtractRequest& request) {
    ExtractContext context{request, archives, std::string(), {}, ExtractSummary(), nullptr, nullptr, Reporter(), {}, {},
                           0,       {}};
    if (archives.entryCount() == 0) return context.summary;
    if (!chooseBaseDirectory(context)) return context.summary;

    ProgressScope progress;
    context.progress = &progress;
    context.reporter = pipelineReporter(context);
    const bool byPosition = !request.filter.active && request.filter.patterns.empty();
    const ExtractWork work = workToDo(context, byPosition);
    const ExtractTotals totals = extractEntries(context, byPosition, work);
    context.summary.extracted += totals.extracted;
    context.summary.kept += totals.kept;
    context.summary.failed += totals.failed;
    return context.summary;
}

int exitStatus(const ExtractSummary& summary) {
    if (summary.outputMissing) return kFatalStatus;
    return summary.failed > 0 ? 1 : 0;
}

}  // namespace varnol
