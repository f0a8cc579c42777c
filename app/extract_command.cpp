// The extract command: every entry is written to a file below the base
// directory, recreating its directory path. Entry names are outside input:
// a ".." component never climbs, empty and "." components are dropped, and a
// leading separator does not make a name absolute. Nothing is ever written
// through a symbolic link already in the output tree: a link where a file
// goes counts as an existing file (and is itself replaced with -f), a link
// where a directory goes stops the entries below it.
#include <cerrno>
#include <cwchar>
#include <deque>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/progress.h"
#include "app/extract_pipeline.h"
#include "app/file_names.h"
#include "archive/archive_set.h"
#include "pipeline/work_pool.h"
#include "platform/file.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace {

struct ExtractContext {
    const ExtractRequest& request;
    ArchiveSet& archives;
    std::string baseDirectory;
    std::unordered_set<std::string> knownDirectories;  // real directories, made or checked in this run
    ExtractSummary summary;
    ExtractPipeline* pipeline = nullptr;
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

// Position of the first separator of p: a backslash, else a slash. With -u the
// search goes character by character in the locale's multibyte encoding, so a
// trail byte equal to a separator is never taken for one.
size_t findSeparator(const std::string& p, size_t from, bool characterWise) {
    for (const char separator : {'\\', '/'}) {
        if (!characterWise) {
            const size_t found = p.find(separator, from);
            if (found != std::string::npos) return found;
            continue;
        }
        std::mbstate_t state{};
        size_t i = from;
        while (i < p.size()) {
            const size_t length = std::mbrlen(p.data() + i, p.size() - i, &state);
            if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
                state = std::mbstate_t{};  // not a character of this locale: step one byte
                if (p[i] == separator) return i;
                ++i;
                continue;
            }
            if (length == 1 && p[i] == separator) return i;
            i += length;
        }
    }
    return std::string::npos;
}

// The native form of one name component: with -k its Unicode form, else the
// name the system gives these bytes in its local code page (on POSIX the
// bytes themselves).
std::string nativeComponent(bool hangle, const std::string& component) {
    if (!hangle) return platform::nameFromLocalText(component);
    std::string native;
    if (nativeNameFromEucKr(component, native)) return native;
    consolePrint("can not convert %s to UTF16\n", shownName(component).c_str());
    return platform::nameFromLocalText(component);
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

// Splits an entry name into safe components. False (with a message) when a
// component would climb out of the base directory.
bool splitEntryPath(const OutputPathRules& rules, const std::string& name, std::vector<std::string>& parts) {
    const bool characterWise = rules.useExtracted;
    bool lastPieceDropped = false;
    size_t start = 0;
    while (true) {
        const size_t separator = findSeparator(name, start, characterWise);
        const size_t end = separator == std::string::npos ? name.size() : separator;
        const std::string component = name.substr(start, end - start);
        // A slash is always a separator to this file system, whatever came first.
        size_t pieceStart = 0;
        while (pieceStart <= component.size()) {
            size_t pieceEnd = component.find('/', pieceStart);
            if (pieceEnd == std::string::npos) pieceEnd = component.size();
            const std::string piece = component.substr(pieceStart, pieceEnd - pieceStart);
            if (piece == "..") {
                consolePrint("%s is not extracted: its name climbs out of the output directory.\n",
                            shownName(name).c_str());
                return false;
            }
            lastPieceDropped = piece.empty() || piece == ".";
            if (!lastPieceDropped) parts.push_back(piece);
            pieceStart = pieceEnd + 1;
        }
        if (separator == std::string::npos) break;
        start = separator + 1;
    }
    // A name that ends in a separator or "." has no file name: its last
    // directory must not become a file.
    if (lastPieceDropped) parts.clear();
    return true;
}

void extractPath(ExtractContext& context, ExtractJob& job, const TableEntry& entry) {
    OutputPathRules rules;
    rules.hangle = context.request.hangle;
    rules.useExtracted = context.request.useExtracted;
    rules.beforeMakingDirectory = [&context](const std::string& path) { settleBefore(context, path); };
    rules.lastDirectories = &context.lastDirectories;
    std::string path;
    std::string fileName;
    if (!prepareEntryPath(context.baseDirectory, entry.name, rules, context.knownDirectories, path, fileName)) {
        ++context.summary.failed;
        return;
    }
    extractFile(context, job, entry, path, fileName);
}

}  // namespace

bool prepareEntryPath(const std::string& base, const std::string& name, const OutputPathRules& rules,
                      std::unordered_set<std::string>& knownDirectories, std::string& path, std::string& fileName) {
    std::vector<std::string> parts;
    if (!splitEntryPath(rules, name, parts)) return false;
    if (parts.empty()) {
        consolePrint("can not create %s.\n", shownName(name).c_str());
        return false;
    }
    fileName = parts.back();
    parts.pop_back();
    // The directories of the entry before, made or found already: the same
    // again cost nothing. (Names converted with -k may print a line for
    // each directory: they are looked at every time.)
    DirectoryMemo* const memo = rules.hangle ? nullptr : rules.lastDirectories;
    if (memo != nullptr && memo->base == base && memo->parts == parts) {
        path = platform::joinPath(memo->path, nativeComponent(rules.hangle, fileName));
        return true;
    }
    path = base;
    std::string directories;  // the entry's directories so far, as in its name
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string native = nativeComponent(rules.hangle, parts[i]);
        if (native == "..") return false;  // cannot come from a conversion, but never climb
        path = platform::joinPath(path, native);
        directories += (i == 0 ? "" : "\\") + parts[i];
        if (knownDirectories.count(path) != 0) continue;
        if (rules.beforeMakingDirectory) rules.beforeMakingDirectory(path);
        errno = 0;
        if (!platform::makeDirectory(path)) {
            const int error = errno;
            if (platform::isSymbolicLink(path)) {
                consolePrint("%s is not extracted: its directory %s is a symbolic link.\n", shownName(name).c_str(),
                            shownName(directories).c_str());
            } else {
                consolePrint("can not create directory %s.\n", shownName(parts[i]).c_str());
                explainFailureOnce(error, "varnol: can not create directories in " + platform::folderOfPath(path));
            }
            return false;
        }
        knownDirectories.insert(path);
    }
    if (memo != nullptr) {
        memo->base = base;
        memo->parts = std::move(parts);
        memo->path = path;
    }
    path = platform::joinPath(path, nativeComponent(rules.hangle, fileName));
    return true;
}

ExtractSummary extractAll(ArchiveSet& archives, const ExtractRequest& request) {
    ExtractContext context{request, archives, std::string(), {}, ExtractSummary(), nullptr, {}, {}, 0, {}};
    const int count = archives.entryCount();
    if (count == 0) return context.summary;

    if (!request.outputDir.empty()) {
        if (!platform::isDirectory(request.outputDir)) {
            consolePrint("Can not found directory %s\n", request.outputDir.c_str());
            context.summary.outputMissing = true;
            return context.summary;
        }
        context.baseDirectory = request.outputDir;
    } else {
        context.baseDirectory = platform::currentDirectory();
    }
    if (request.nameToId) {
        context.baseDirectory = platform::joinPath(context.baseDirectory, "data");
        errno = 0;
        if (!platform::makeDirectory(context.baseDirectory)) {
            const int error = errno;
            consolePrint("can not create directory %s.\n", "data");
            explainFailureOnce(error, "varnol: can not create " + context.baseDirectory);
            ++context.summary.failed;
            return context.summary;
        }
    }

    ProgressScope progress;
    // Without a filter the line counts as the "Now extract %d/%d" lines do:
    // by table position, directories included; with one, the files that pass.
    const bool byPosition = !request.filter.active && request.filter.patterns.empty();
    uint64_t files = 0;
    uint64_t bytes = 0;
    for (int i = 0; progress.active() && i < count; ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (isDirectory(entry) || !passes(request.filter, entry.name)) continue;
        ++files;
        bytes += entry.realLength;
    }
    if (byPosition) files = static_cast<uint64_t>(count);
    // This thread makes the directories in table order and hands each file
    // to the pipeline, whose workers read, decipher and inflate the entries
    // and write their files side by side; the lines come out in table order.
    const unsigned threads = threadsToUse(request.threads != 0 ? request.threads : threadsFromEnvironment());
    ExtractTotals totals;
    {
        ExtractPipeline pipeline(archives.reader(), archives.reporter(), request.forceOverwrite, threads, progress,
                                 files, bytes);
        context.pipeline = &pipeline;
        for (int i = 1; i <= count; ++i) {
            const TableEntry& entry = archives.entryAt(i - 1);
            if (!passes(request.filter, entry.name)) continue;
            ExtractJob job;
            job.counted = byPosition;
            job.position = byPosition ? static_cast<uint64_t>(i) : 0;
            {
                ConsoleCapture capture(job.lines, &job.warnings);
                if (isDirectory(entry)) {
                    if (!request.quiet) consolePrint("No.%d is directory\n", i);
                } else {
                    if (request.quiet) {
                        // --quiet: only what goes wrong is said
                    } else if (request.filter.active) {
                        consolePrint("Now extract %s\n", shownName(entry.name).c_str());
                    } else {
                        consolePrint("Now extract %d/%d\n", i, count);
                    }
                    if (request.nameToId) {
                        const std::string name = numberedFileName(i, entry.name);
                        extractFile(context, job, entry,
                                    platform::joinPath(context.baseDirectory, nativeComponent(request.hangle, name)),
                                    name);
                    } else {
                        extractPath(context, job, entry);
                    }
                    job.counted = true;
                    job.realLength = entry.realLength;
                }
            }
            pipeline.add(std::move(job));
            ++context.entriesAdded;
        }
        pipeline.settle();
        totals = pipeline.totals();
    }
    context.summary.extracted += totals.extracted;
    context.summary.kept += totals.kept;
    context.summary.failed += totals.failed;
    return context.summary;
}

int exitStatus(const ExtractSummary& summary) {
    if (summary.outputMissing) return kFatalStatus;
    return summary.failed > 0 ? 1 : 0;
}
