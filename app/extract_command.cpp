// The extract command: every entry is written to a file below the base
// directory, recreating its directory path. Entry names are outside input:
// a ".." component never climbs, empty and "." components are dropped, and a
// leading separator does not make a name absolute. Nothing is ever written
// through a symbolic link already in the output tree: a link where a file
// goes counts as an existing file (and is itself replaced with -f), a link
// where a directory goes stops the entries below it.
#include <cwchar>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/commands.h"
#include "app/console.h"
#include "app/progress.h"
#include "app/file_names.h"
#include "archive/archive_set.h"
#include "archive/read_ahead.h"
#include "archive/work_pool.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace {

struct ExtractContext {
    const ExtractRequest& request;
    ArchiveSet& archives;
    std::string baseDirectory;
    std::unordered_set<std::string> knownDirectories;  // real directories, made or checked in this run
    ExtractSummary summary;
    ReadAhead* reads = nullptr;  // the data of every entry given a "Now extract" line, in that order
    EntryBuffer data;            // the data of the entry being written
};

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

// Writes the data of the entry the reads give next to path; shownAs is the
// name used in messages. Without -f an existing name keeps its file ("is
// exist"), and then the entry's read, if it failed, goes unreported. The
// file is made only when it did not exist, so the creating open itself tells
// whether the name is taken, where the read went well; where it failed, the
// name is looked at.
void extractFile(ExtractContext& context, const std::string& path, const std::string& shownAs) {
    const bool force = context.request.forceOverwrite;
    const auto keep = [&] {
        consolePrint("%s is exist.\n", shownName(shownAs).c_str());
        context.reads->dropHeld();
        ++context.summary.kept;
    };
    const bool read = context.reads->takeHeld(context.data);
    if (!read) {
        if (!force && platform::nameExists(path)) return keep();
        context.reads->tellHeld(context.archives.reporter());
        ++context.summary.failed;  // the reader has reported why; nothing is written
        return;
    }
    int error = 0;
    const platform::WholeFileWrite outcome =
        platform::writeWholeFile(path, force, context.data.bytes.get(), context.data.length, error);
    if (outcome == platform::WholeFileWrite::notCreated && !force && platform::nameExists(path)) return keep();
    if (outcome != platform::WholeFileWrite::written) {
        consolePrint(outcome == platform::WholeFileWrite::notCreated ? "can not create %s.\n" : "can not write %s.\n",
                    shownName(shownAs).c_str());
        ++context.summary.failed;
        return;
    }
    ++context.summary.extracted;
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

void extractPath(ExtractContext& context, const TableEntry& entry) {
    OutputPathRules rules;
    rules.hangle = context.request.hangle;
    rules.useExtracted = context.request.useExtracted;
    std::string path;
    std::string fileName;
    if (!prepareEntryPath(context.baseDirectory, entry.name, rules, context.knownDirectories, path, fileName)) {
        context.reads->skip();
        ++context.summary.failed;
        return;
    }
    extractFile(context, path, fileName);
}

// The entries whose data the loop of extractAll asks for, in its order: by
// name, so where two archives hold the name, the later one's data is written.
std::vector<const TableEntry*> entriesToRead(const ArchiveSet& archives, const EntryFilter& filter) {
    std::vector<const TableEntry*> entries;
    for (int i = 0; i < archives.entryCount(); ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (passes(filter, entry.name) && !isDirectory(entry)) entries.push_back(archives.findEntry(entry.name));
    }
    return entries;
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
    path = base;
    std::string directories;  // the entry's directories so far, as in its name
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string native = nativeComponent(rules.hangle, parts[i]);
        if (native == "..") return false;  // cannot come from a conversion, but never climb
        path = platform::joinPath(path, native);
        directories += (i == 0 ? "" : "\\") + parts[i];
        if (knownDirectories.count(path) != 0) continue;
        if (!platform::makeDirectory(path)) {
            if (platform::isSymbolicLink(path)) {
                consolePrint("%s is not extracted: its directory %s is a symbolic link.\n", shownName(name).c_str(),
                            shownName(directories).c_str());
            } else {
                consolePrint("can not create directory %s.\n", shownName(parts[i]).c_str());
            }
            return false;
        }
        knownDirectories.insert(path);
    }
    fileName = parts.back();
    path = platform::joinPath(path, nativeComponent(rules.hangle, fileName));
    return true;
}

ExtractSummary extractAll(ArchiveSet& archives, const ExtractRequest& request) {
    ExtractContext context{request, archives, std::string(), {}, ExtractSummary(), nullptr, EntryBuffer()};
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
        if (!platform::makeDirectory(context.baseDirectory)) {
            consolePrint("can not create directory %s.\n", "data");
            ++context.summary.failed;
            return context.summary;
        }
    }

    ProgressScope progress;
    uint64_t files = 0, bytes = 0, filesDone = 0, bytesDone = 0;
    for (int i = 0; progress.active() && i < count; ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (isDirectory(entry) || !passes(request.filter, entry.name)) continue;
        ++files;
        bytes += entry.realLength;
    }
    // The entries are read, deciphered and inflated on worker threads a few
    // ahead; this thread writes them and prints every line in table order.
    const unsigned threads = threadsToUse(request.threads != 0 ? request.threads : threadsFromEnvironment());
    WorkPool pool(threads - 1);
    ReadAhead reads(archives.reader(), entriesToRead(archives, request.filter), pool);
    context.reads = &reads;
    for (int i = 1; i <= count; ++i) {
        const TableEntry& entry = archives.entryAt(i - 1);
        if (!passes(request.filter, entry.name)) continue;
        if (isDirectory(entry)) {
            consolePrint("No.%d is directory\n", i);
            continue;
        }
        if (request.filter.active) {
            consolePrint("Now extract %s\n", shownName(entry.name).c_str());
        } else {
            consolePrint("Now extract %d/%d\n", i, count);
        }
        if (request.nameToId) {
            const std::string name = numberedFileName(i, entry.name);
            extractFile(context, platform::joinPath(context.baseDirectory, nativeComponent(request.hangle, name)),
                        name);
        } else {
            extractPath(context, entry);
        }
        progress.update(++filesDone, files, bytesDone += entry.realLength, bytes);
    }
    return context.summary;
}

int exitStatus(const ExtractSummary& summary) {
    if (summary.outputMissing) return kFatalStatus;
    return summary.failed > 0 ? 1 : 0;
}
