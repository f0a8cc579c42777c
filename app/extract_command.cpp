// The extract command: every entry is written to a file below the base
// directory, recreating its directory path. Entry names are outside input:
// a ".." component never climbs, empty and "." components are dropped, and a
// leading separator does not make a name absolute. Nothing is ever written
// through a symbolic link already in the output tree: a link where a file
// goes counts as an existing file (and is itself replaced with -f), a link
// where a directory goes stops the entries below it.
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <cstdio>
#include <memory>
#include <mutex>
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
#include "platform/file.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace {

// What is left to do for one entry once its file is created: its lines
// printed, then its data written. The loop prepares it; the writer finishes
// it (see extractAll).
struct EntryOutput {
    std::string lines;     // the entry's console lines so far, printed first
    std::string warnings;  // its lines for standard error, printed after them
    platform::File file;   // open: the entry's file, created, to be filled with data
    EntryBuffer data;
    std::string path;
    std::string shownAs;   // the name in messages
    bool progress = false;  // it counts on the progress line
    uint32_t realLength = 0;
    uint64_t position = 0;  // its number in the table, as its "Now extract" line gives it
};

struct ExtractContext {
    const ExtractRequest& request;
    ArchiveSet& archives;
    std::string baseDirectory;
    std::unordered_set<std::string> knownDirectories;  // real directories, made or checked in this run
    ExtractSummary summary;
    ReadAhead* reads = nullptr;  // the data of every entry given a "Now extract" line, in that order
    EntryBuffer data;            // the data of the entry being prepared
    EntryOutput* output = nullptr;  // what the entry being prepared leaves to the writer
};

// The cause of a failure on standard error, the first time the system
// gives it in this run: a read-only or full output folder fails every entry
// the same way, and one line says why.
void explainOnce(int error, const std::string& what) {
    static std::mutex mutex;
    static std::unordered_set<int> explained;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!explained.insert(error).second) return;
    }
    consoleWarn(what + ": " + (error != 0 ? std::strerror(error) : "the system gives no reason") +
                ". (Said once for every entry that fails so.)\n");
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

// Creates the file at path for the data of the entry the reads give next,
// and leaves it to the writer with that data; shownAs is the name used in
// messages. Without -f an existing name keeps its file ("is exist"), and
// then the entry's read, if it failed, goes unreported. The file is made
// only when it did not exist, so the creating open itself tells whether the
// name is taken, where the read went well; where it failed, the name is
// looked at.
void extractFile(ExtractContext& context, const std::string& path, const std::string& shownAs) {
    const bool force = context.request.forceOverwrite;
    const auto keep = [&] {
        consolePrint("%s is exist.\n", shownName(shownAs).c_str());
        consoleWarn("varnol: " + path + " is kept: it exists, and -f would overwrite it.\n");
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
    EntryOutput& output = *context.output;
    int error = 0;
    if (!platform::createWholeFile(path, force, output.file, error)) {
        if (!force && platform::nameExists(path)) return keep();
        consolePrint("can not create %s.\n", shownName(shownAs).c_str());
        explainOnce(error, "varnol: can not create " + path);
        ++context.summary.failed;
        return;
    }
    std::swap(output.data, context.data);
    output.path = path;
    output.shownAs = shownAs;
}

// The writer's side: the entries' lines and files, in table order.
struct Writer {
    explicit Writer(ProgressScope& line) : progress(line) {}
    ProgressScope& progress;
    // Without a filter the line counts as the "Now extract %d/%d" lines do:
    // by table position, directories included; with one, the files that pass.
    bool byPosition = false;
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t filesDone = 0;
    uint64_t bytesDone = 0;
    int extracted = 0;
    int failed = 0;
    // The data handed over and not written yet, bounded like the reads ahead.
    std::mutex mutex;
    std::condition_variable written;
    uint64_t bytesWaiting = 0;
};

// Files created and not written yet: few, so that a run that is killed
// leaves few empty files behind. The writer keeps up with the thread that
// creates them (creating costs the system more than writing), so more would
// not be faster.
constexpr uint64_t kMostBytesWaiting = uint64_t{64} << 20;
constexpr size_t kMostEntriesWaiting = 8;

void finishEntry(Writer& writer, EntryOutput& output) {
    if (!output.lines.empty()) consoleWrite(output.lines);
    consoleWarn(output.warnings);
    if (output.file.isOpen()) {
        int error = 0;
        if (platform::fillWholeFile(output.file, output.path, output.data.bytes.get(), output.data.length, error) ==
            platform::WholeFileWrite::written) {
            ++writer.extracted;
        } else {
            consolePrint("can not write %s.\n", shownName(output.shownAs).c_str());
            explainOnce(error, "varnol: can not write " + output.path);
            ++writer.failed;
        }
    }
    if (output.progress) {
        const uint64_t done = writer.byPosition ? output.position : ++writer.filesDone;
        writer.progress.update(done, writer.files, writer.bytesDone += output.realLength, writer.bytes);
    }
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
        errno = 0;
        if (!platform::makeDirectory(path)) {
            const int error = errno;
            if (platform::isSymbolicLink(path)) {
                consolePrint("%s is not extracted: its directory %s is a symbolic link.\n", shownName(name).c_str(),
                            shownName(directories).c_str());
            } else {
                consolePrint("can not create directory %s.\n", shownName(parts[i]).c_str());
                explainOnce(error, "varnol: can not create directories in " + platform::folderOfPath(path));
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
        errno = 0;
        if (!platform::makeDirectory(context.baseDirectory)) {
            const int error = errno;
            consolePrint("can not create directory %s.\n", "data");
            explainOnce(error, "varnol: can not create " + context.baseDirectory);
            ++context.summary.failed;
            return context.summary;
        }
    }

    ProgressScope progress;
    Writer writer(progress);
    writer.byPosition = !request.filter.active && request.filter.patterns.empty();
    for (int i = 0; progress.active() && i < count; ++i) {
        const TableEntry& entry = archives.entryAt(i);
        if (isDirectory(entry) || !passes(request.filter, entry.name)) continue;
        ++writer.files;
        writer.bytes += entry.realLength;
    }
    if (writer.byPosition) writer.files = static_cast<uint64_t>(count);
    // The entries are read, deciphered and inflated on worker threads a few
    // ahead. This thread makes the directories and creates each file, in
    // table order; the writer (a thread of its own where there is a second
    // core) then prints the entry's lines and writes its data, in the same
    // order. Creating a file and writing it cost the system about as much,
    // so the two halves go side by side. Every console line of the loop goes
    // through the writer.
    const unsigned threads = threadsToUse(request.threads != 0 ? request.threads : threadsFromEnvironment());
    {
        WorkPool pool(threads - 1);
        ReadAhead reads(archives.reader(), entriesToRead(archives, request.filter), pool);
        context.reads = &reads;
        WorkPool writing(threads > 1 ? 1 : 0, kMostEntriesWaiting);
        for (int i = 1; i <= count; ++i) {
            const TableEntry& entry = archives.entryAt(i - 1);
            if (!passes(request.filter, entry.name)) continue;
            auto output = std::make_shared<EntryOutput>();
            context.output = output.get();
            output->position = static_cast<uint64_t>(i);
            output->progress = writer.byPosition;
            {
                ConsoleCapture capture(output->lines, &output->warnings);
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
                        extractFile(context,
                                    platform::joinPath(context.baseDirectory, nativeComponent(request.hangle, name)),
                                    name);
                    } else {
                        extractPath(context, entry);
                    }
                    output->progress = true;
                    output->realLength = entry.realLength;
                }
            }
            const uint64_t length = output->data.length;
            {
                std::unique_lock<std::mutex> lock(writer.mutex);
                writer.written.wait(lock, [&] {
                    return writer.bytesWaiting == 0 || writer.bytesWaiting + length <= kMostBytesWaiting;
                });
                writer.bytesWaiting += length;
            }
            writing.submit([&writer, output, length] {
                finishEntry(writer, *output);
                output->data = EntryBuffer();
                std::lock_guard<std::mutex> lock(writer.mutex);
                writer.bytesWaiting -= length;
                writer.written.notify_one();
            });
        }
    }
    context.summary.extracted += writer.extracted;
    context.summary.failed += writer.failed;
    return context.summary;
}

int exitStatus(const ExtractSummary& summary) {
    if (summary.outputMissing) return kFatalStatus;
    return summary.failed > 0 ? 1 : 0;
}
