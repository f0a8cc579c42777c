#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/write_faults.h"

namespace platform {

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool nameExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool isSymbolicLink(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string fullPath(const std::string& path) {
    std::string absolute;
    if (!path.empty() && path[0] == '/') {
        absolute = path;
    } else {
        const std::string current = currentDirectory();
        if (current.empty()) return std::string();
        absolute = current + "/" + path;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos) end = absolute.size();
        std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result.push_back('/');
        result += part;
    }
    if (parts.empty()) result.push_back('/');
    // The system takes no longer path (with its terminating zero).
    if (result.size() >= PATH_MAX) return std::string();
    return result;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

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

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string folderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

namespace {

// The directory part of path ("." when it has none).
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int descriptor, const void* bytes, size_t length, int& error) {
    if (nextWriteOperationFails()) {
        error = EIO;
        return false;
    }
    const char* from = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t put = ::write(descriptor, from, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
            return false;
        }
        from += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}

// One counted step of the replacement: false (with error set) when the
// system fails it or when a test injects a failure there.
bool step(bool succeeded, int& error) {
    if (nextWriteOperationFails()) {
        error = EIO;
        return false;
    }
    if (!succeeded) error = errno;
    return succeeded;
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const void* bytes, size_t length, int& error) {
    error = 0;
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    // Write beside the file that the path finally names, so that a symbolic
    // link stays a link and the rename never crosses file systems.
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string target = resolved != nullptr ? resolved : path;
    std::free(resolved);
    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;
    // The rename would replace a file that must not be written: one the user
    // may not write, or whose mode denies its owner writing (an
    // administrator, whom the system lets write it, is refused too).
    if (exists && (::access(target.c_str(), W_OK) != 0 || (original.st_mode & S_IWUSR) == 0)) {
        error = EACCES;
        return false;
    }

    std::string temporary = directoryOf(target) + "/.replace-XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    // mkostemp creates the file for its owner only; keep the original's mode.
    bool ok = !exists || ::fchmod(descriptor, original.st_mode & 07777) == 0;
    if (!ok) error = errno;
    if (ok) ok = writeAll(descriptor, bytes, length, error);
    if (ok) ok = step(::fsync(descriptor) == 0, error);
    const bool closed = ::close(descriptor) == 0;
    if (ok) ok = step(closed, error);
    // An injected failure of the rename must leave the old file: checked first.
    if (ok && nextWriteOperationFails()) {
        ok = false;
        error = EIO;
    } else if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; the new content is complete either way.
    const int directory = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

std::string nameFromLocalText(const std::string& local) { return local; }

bool localTextFromName(const std::string& name, std::string& local) {
    local = name;
    return true;
}

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace platform
