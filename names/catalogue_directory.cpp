/*
 * Probes a few places for the Japanese catalogue file, even when English is the language wanted,
 * and returns the first directory that has it.
 */
#include "names/catalogue_directory.h"

#include "platform/file_system.h"
#include "platform/program_location.h"

namespace varnol::catalogue {

namespace {

bool holdsCatalogue(const std::string& directory) {
    // kCatalogueFile begins with a slash, so an empty directory would otherwise test a path at the
    // file system's root.
    return !directory.empty() && platform::fileExists(directory + kCatalogueFile);
}

}  // namespace

const char* languageFolder(Language language) { return language == Language::japanese ? "ja" : "en"; }

std::string catalogueFile(Language language) {
    return std::string("/") + languageFolder(language) + "/LC_MESSAGES/lorvane.l.mo";
}

std::string catalogueDirectory(const char* argv0, const char* installedDirectory) {
    const std::string current = platform::fullPath("share/locale");
    if (holdsCatalogue(current)) return current;
    const std::string program = platform::programDirectory(argv0);
    if (!program.empty()) {
        for (const char* relative : {"/share/locale", "/../share/locale"}) {
            const std::string candidate = platform::fullPath(program + relative);
            if (holdsCatalogue(candidate)) return candidate;
        }
    }
    if (installedDirectory != nullptr && holdsCatalogue(installedDirectory)) return installedDirectory;
    // This path is returned unprobed, so a non-empty result does not tell the caller that a
    // catalogue exists.
    return "./share/locale/";
}

}  // namespace varnol::catalogue
