// The extract command: every entry is written to a file below the base
// directory, recreating its directory path. Entry names are outside input:
// a ".." component never climbs, empty and "." components are dropped, and a
// leading separator does not make a name absolute.
#include <cwchar>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/commands.h"
#include "archive/archive_set.h"
#include "app/file_names.h"
#include "platform/file_system.h"

namespace {

struct ExtractContext {
    const Options& options;
    ArchiveSet& archives;
    std::string baseDirectory;
    std::unordered_set<std::string> knownDirectories;  // created during this run
    int failures = 0;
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
std::string nativeComponent(const ExtractContext& context, const std::string& component) {
    if (!context.options.hangle) return platform::nameFromLocalText(component);
    std::string native;
    if (nativeNameFromEucKr(component, native)) return native;
    std::printf("can not convert %s to UTF16\n", component.c_str());
    return platform::nameFromLocalText(component);
}

bool outputExists(const ExtractContext& context, const std::string& path, const std::string& shownName) {
    if (context.options.forceOverwrite) return false;
    FILE* file = platform::openFile(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    std::printf("%s is exist.\n", shownName.c_str());
    return true;
}

// Writes the entry's data to path; shownName is the name used in messages.
void extractFile(ExtractContext& context, const std::string& path, const std::string& shownName,
                 const ArchiveEntry& entry) {
    if (outputExists(context, path, shownName)) return;
    // By name: where two archives hold the name, the later one's data is written.
    if (!context.archives.readEntry(entry.name)) {
        ++context.failures;  // the reader has reported why; nothing is written
        return;
    }
    FILE* file = platform::openFile(path, "wb");
    if (file == nullptr) {
        std::printf("can not create %s.\n", shownName.c_str());
        ++context.failures;
        return;
    }
    const size_t length = context.archives.entryDataLength();
    const bool written = std::fwrite(context.archives.entryData(), 1, length, file) == length;
    if (std::fclose(file) != 0 || !written) {
        std::printf("can not write %s.\n", shownName.c_str());
        platform::removeFile(path);
        ++context.failures;
    }
}

// Splits an entry name into safe native components. False (with a message)
// when a component would climb out of the base directory.
bool splitEntryPath(ExtractContext& context, const std::string& name, std::vector<std::string>& parts) {
    const bool characterWise = context.options.useExtracted;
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
                std::printf("%s is not extracted: its name climbs out of the output directory.\n",
                            name.c_str());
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

void extractPath(ExtractContext& context, const ArchiveEntry& entry) {
    const std::string name = entry.name;
    std::vector<std::string> parts;
    if (!splitEntryPath(context, name, parts)) {
        ++context.failures;
        return;
    }
    if (parts.empty()) {
        std::printf("can not create %s.\n", name.c_str());
        ++context.failures;
        return;
    }
    std::string path = context.baseDirectory;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string native = nativeComponent(context, parts[i]);
        if (native == "..") {  // cannot come from a conversion, but never climb
            ++context.failures;
            return;
        }
        path = platform::joinPath(path, native);
        if (context.knownDirectories.count(path) != 0) continue;
        if (!platform::makeDirectory(path)) {
            std::printf("can not create directory %s.\n", parts[i].c_str());
            ++context.failures;
            return;
        }
        context.knownDirectories.insert(path);
    }
    const std::string fileName = parts.back();
    path = platform::joinPath(path, nativeComponent(context, fileName));
    extractFile(context, path, fileName, entry);
}

// The output name with -i: the entry's number and the last four bytes of its name.
std::string numberedName(int number, const char* name) {
    const size_t length = std::strlen(name);
    std::string result = std::to_string(number);
    result.append(name + (length > 4 ? length - 4 : 0));
    for (char& c : result) {
        if (c == '/') c = '_';  // the name must stay one component
    }
    return result;
}

}  // namespace

int extractAll(const Options& options, ArchiveSet& archives) {
    const int count = archives.entryCount();
    if (count == 0) return 0;

    ExtractContext context{options, archives, std::string(), {}, 0};
    if (options.outputDir[0] != '\0') {
        if (!platform::isDirectory(options.outputDir)) {
            std::printf("Can not found directory %s\n", options.outputDir);
            return kFatalStatus;
        }
        context.baseDirectory = options.outputDir;
    } else {
        context.baseDirectory = platform::currentDirectory();
    }
    if (options.nameToId) {
        context.baseDirectory = platform::joinPath(context.baseDirectory, "data");
        if (!platform::makeDirectory(context.baseDirectory)) {
            std::printf("can not create directory %s.\n", "data");
            return 1;
        }
    }

    for (int i = 1; i <= count; ++i) {
        const ArchiveEntry& entry = archives.entryAt(i - 1);
        if (!matchesFilter(options, entry.name)) continue;
        if (isDirectory(entry)) {
            std::printf("No.%d is directory\n", i);
            continue;
        }
        if (options.matchFilter) {
            std::printf("Now extract %s\n", entry.name);
        } else {
            std::printf("Now extract %d/%d\n", i, count);
        }
        if (options.nameToId) {
            const std::string name = numberedName(i, entry.name);
            extractFile(context, platform::joinPath(context.baseDirectory, nativeComponent(context, name)),
                        name, entry);
        } else {
            extractPath(context, entry);
        }
    }
    return context.failures > 0 ? 1 : 0;
}
