#include "extraction/output_paths.h"

#include <cerrno>
#include <mutex>

#include "extraction/entry_path.h"
#include "extraction/file_names.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

void reportEntry(const Reporter& reporter, ReportKind kind, const std::string& entry) {
    Report event;
    event.kind = kind;
    event.entry = entry.c_str();
    report(reporter, event);
}

// The safe components of the name, or false (reported) when it gets no file.
bool entryComponents(const OutputPathRules& rules, const std::string& name, std::vector<std::string>& parts,
                     const Reporter& reporter) {
    NameSeparators separators;
    separators.characterWise = rules.useExtracted;
    NameComponents split;
    if (!splitStoredName(name, separators, split)) {
        reportEntry(reporter, ReportKind::extractNameClimbs, name);
        return false;
    }
    // A name that ends in a separator or "." has no file name: its last
    // folder must not become a file.
    if (split.endsInFolder || split.components.empty()) {
        reportEntry(reporter, ReportKind::extractNoFileName, name);
        return false;
    }
    parts.assign(split.components.begin(), split.components.end());
    return true;
}

void reportFolderFailure(const Reporter& reporter, const std::string& name, const std::string& directories,
                         const std::string& component, const std::string& path, int error) {
    Report event;
    if (platform::isSymbolicLink(path)) {
        event.kind = ReportKind::extractFolderIsLink;
        event.entry = name.c_str();
        event.detail = directories.c_str();
        report(reporter, event);
        return;
    }
    const std::string folder = platform::folderOfPath(path);
    event.kind = ReportKind::extractFolderFailed;
    event.entry = component.c_str();
    event.file = folder.c_str();
    event.error = error;
    event.count = firstFailureWith(error) ? 1 : 0;
    report(reporter, event);
}

}  // namespace

bool firstFailureWith(int error) {
    static std::mutex mutex;
    static std::unordered_set<int> told;
    const std::lock_guard<std::mutex> lock(mutex);
    return told.insert(error).second;
}

std::string nativeComponent(bool hangle, const std::string& component, const Reporter& reporter) {
    if (!hangle) return platform::nameFromLocalText(component);
    std::string native;
    if (nativeNameFromEucKr(component, native)) return native;
    reportEntry(reporter, ReportKind::extractNameNotConverted, component);
    return platform::nameFromLocalText(component);
}

bool prepareEntryPath(const std::string& base, const std::string& name, const OutputPathRules& rules,
                      std::unordered_set<std::string>& knownDirectories, std::string& path, std::string& fileName,
                      const Reporter& reporter) {
    std::vector<std::string> parts;
    if (!entryComponents(rules, name, parts, reporter)) return false;
    fileName = parts.back();
    parts.pop_back();
    // The folders of the entry before, made or found already: the same
    // again cost nothing. (Names converted to Unicode may be reported for
    // each folder: they are looked at every time.)
    DirectoryMemo* const memo = rules.hangle ? nullptr : rules.lastDirectories;
    if (memo != nullptr && memo->base == base && memo->parts == parts) {
        path = platform::joinPath(memo->path, nativeComponent(rules.hangle, fileName, reporter));
        return true;
    }
    path = base;
    std::string directories;  // the entry's folders so far, as in its name
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string native = nativeComponent(rules.hangle, parts[i], reporter);
        if (native == "..") return false;  // cannot come from a conversion, but never climb
        path = platform::joinPath(path, native);
        directories += (i == 0 ? "" : "\\") + parts[i];
        if (knownDirectories.count(path) != 0) continue;
        if (rules.beforeMakingDirectory) rules.beforeMakingDirectory(path);
        errno = 0;
        if (!platform::makeDirectory(path)) {
            reportFolderFailure(reporter, name, directories, parts[i], path, errno);
            return false;
        }
        knownDirectories.insert(path);
    }
    if (memo != nullptr) {
        memo->base = base;
        memo->parts = std::move(parts);
        memo->path = path;
    }
    path = platform::joinPath(path, nativeComponent(rules.hangle, fileName, reporter));
    return true;
}

}  // namespace varnol
