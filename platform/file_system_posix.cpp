#include "platform/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "archive/charset.h"

namespace platform {

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

bool changeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

std::string fullPath(const std::string& path) {
    std::string absolute = (!path.empty() && path[0] == '/') ? path : currentDirectory() + "/" + path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos) end = absolute.size();
        std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result.push_back('/');
        result += part;
    }
    if (parts.empty()) result.push_back('/');
    if (result.size() > kPathLimit) result.resize(kPathLimit);
    return result;
}

FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool readWholeFile(const std::string& path, std::string& contents) {
    FILE* file = openFile(path, "rb");
    if (file == nullptr) return false;
    contents.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool listDirectory(const std::string& path,
                   const std::function<void(const std::string& name, bool isDirectory)>& visit) {
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) return false;
    while (const dirent* item = readdir(directory)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        bool directoryBit;
        if (item->d_type == DT_DIR) {
            directoryBit = true;
        } else if (item->d_type == DT_UNKNOWN || item->d_type == DT_LNK) {
            directoryBit = isDirectory(joinPath(path, name));
        } else {
            directoryBit = false;
        }
        visit(name, directoryBit);
    }
    closedir(directory);
    return true;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

namespace {
// Converts through a buffer sized for the longest name any caller handles.
bool convertName(int (*convert)(char*, size_t, const char*, size_t), const std::string& in,
                 std::string& out, size_t factor) {
    std::vector<char> buffer(in.size() * factor + 4);
    if (convert(buffer.data(), buffer.size(), in.data(), in.size()) != 0) return false;
    out.assign(buffer.data());
    return true;
}
}  // namespace

bool nativeNameFromEucKr(const std::string& eucKr, std::string& native) {
    // A two-byte EUC-KR character becomes at most three UTF-8 bytes.
    return convertName(eucKrToUtf8, eucKr, native, 2);
}

bool eucKrFromNativeName(const std::string& native, std::string& eucKr) {
    return convertName(utf8ToEucKr, native, eucKr, 1);
}

}  // namespace platform
