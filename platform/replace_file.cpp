// What the replacement of a file does the same on every system, and a whole
// file replaced by bytes in memory through it.
#include <cstdint>
#include <cstdio>

#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace varnol::platform {

namespace {

constexpr char kMarker[] = ".replace-";
constexpr size_t kUniqueLength = 6;
// Longer names are cut to kCutLength bytes and a hash in the temporary name.
constexpr size_t kLongestWholeName = 200;
constexpr size_t kCutLength = 100;

void (*commitHook)() = nullptr;

bool isUniqueCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

uint64_t nameHash(const std::string& name) {
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

std::string replacementPrefix(const std::string& fileName) {
    if (fileName.size() <= kLongestWholeName) return "." + fileName + kMarker;
    // Cut at the start of a character, so that a UTF-8 name stays valid.
    size_t cut = kCutLength;
    while (cut > 0 && (static_cast<unsigned char>(fileName[cut]) & 0xC0) == 0x80) --cut;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(nameHash(fileName)));
    return "." + fileName.substr(0, cut) + "~" + hash + kMarker;
}

bool isReplacementOf(const std::string& candidate, const std::string& fileName) {
    const std::string prefix = replacementPrefix(fileName);
    if (candidate.size() != prefix.size() + kUniqueLength || candidate.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < candidate.size(); ++i) {
        if (!isUniqueCharacter(candidate[i])) return false;
    }
    return true;
}

void setCommitHook(void (*hook)()) { commitHook = hook; }

bool ReplacementFile::closeTemporary() {
    if (commitHook != nullptr) commitHook();
    if (!file_.flush()) {
        error_ = file_.lastError();
        file_ = File();  // closed without counting: the step has failed already
        return false;
    }
    if (!file_.close()) {
        error_ = file_.lastError();
        return false;
    }
    return true;
}

bool replaceFileAtomically(const std::string& path, const void* bytes, size_t length, int& error,
                           FileLock* heldLock) {
    ReplacementFile replacement;
    if (!replacement.begin(path)) {
        error = replacement.lastError();
        return false;
    }
    if (!replacement.file().writeAt(0, bytes, length)) {
        error = replacement.file().lastError();
        return false;
    }
    if (!replacement.commit(heldLock)) {
        error = replacement.lastError();
        return false;
    }
    error = 0;
    return true;
}

}  // namespace varnol::platform
