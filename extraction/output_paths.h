// Where the file of an entry goes below an output folder. The entry's name
// is made safe by splitStoredName (extraction/entry_path.h): a ".." component
// never climbs, empty and "." components are dropped, and a leading
// separator does not make a name absolute. The folders on the way are made
// here; nothing is ever made through a symbolic link already in the output
// tree: a link where a folder goes stops the entry.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/reporter.h"

namespace varnol {

// The folders of the last entry prepared and where they lead.
struct DirectoryMemo {
    std::string base;
    std::vector<std::string> parts;  // the folders' components, as in the name
    std::string path;                // where they lead
};

struct OutputPathRules {
    bool hangle = false;        // Unicode names on disk (the names are EUC-KR)
    bool useExtracted = false;  // separators found character-wise
    // Called with a folder's path just before it is made (not for the
    // folders already known).
    std::function<void(const std::string&)> beforeMakingDirectory;
    // Where given, the folders of the last entry prepared: an entry in the
    // same ones is not asked for them again.
    DirectoryMemo* lastDirectories = nullptr;
};

// Makes the folders of the entry name below base (known ones are not asked
// for again) and gives the path of its file and its last component
// (fileName). False, reported, when the entry gets no file: its name climbs
// or ends in a folder, or a folder can not be made or is a symbolic link.
bool prepareEntryPath(const std::string& base, const std::string& name, const OutputPathRules& rules,
                      std::unordered_set<std::string>& knownDirectories, std::string& path, std::string& fileName,
                      const Reporter& reporter);

// The name on disk of one component: with hangle its Unicode form (reported
// and kept as bytes when it does not convert), else the name the system
// gives these bytes in its local code page (on POSIX the bytes themselves).
std::string nativeComponent(bool hangle, const std::string& component, const Reporter& reporter);

// True the first time in the process that a file or folder of an extraction
// fails with error: its cause is told once, not for every entry.
bool firstFailureWith(int error);

}  // namespace varnol
