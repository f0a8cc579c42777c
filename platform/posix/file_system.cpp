#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/file_lock.h"
#include "platform/interrupt_cleanup.h"
#include "platform/posix/regular_file.h"
#include "platform/replacement_file.h"
#include "platform/write_faults.h"

namespace varnol::platform {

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

std::string realFilePath(const std::string& path) {
    // A link in a folder above leads to the same folder: only a link at the
    // name itself puts the file elsewhere.
    if (!isSymbolicLink(path)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string real = resolved != nullptr ? resolved : path;
    std::free(resolved);
    return real;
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

FILE* openFile(const std::string& path, const char* mode) {
    int error = 0;
    const int descriptor = openRegularFile(path, O_RDONLY, error);
    if (descriptor < 0) {
        errno = error;
        return nullptr;
    }
    FILE* file = ::fdopen(descriptor, mode);
    if (file == nullptr) ::close(descriptor);
    return file;
}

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
    // readdir gives no entry both at the end and on an error; errno tells them apart.
    errno = 0;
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
        errno = 0;
    }
    const bool whole = errno == 0;
    closedir(directory);
    return whole;
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool isPathSeparator(char c) { return c == '/'; }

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

// The last component of path.
std::string baseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkostemp creates the file for us alone: it takes the original's owner and
// group first (where we may give them: an administrator may, others may give
// only a group of their own), then its mode, since a change of owner clears
// the set-user-ID and set-group-ID bits. A bit whose owner or group could not
// be kept is dropped rather than given to us. False (errno set) when the mode
// cannot be set.
bool keepOwnerAndMode(int descriptor, const struct stat& original) {
    mode_t mode = original.st_mode & 07777;
    if (::fchown(descriptor, original.st_uid, original.st_gid) != 0) {
        struct stat now {};
        if (::fstat(descriptor, &now) != 0 || now.st_uid != original.st_uid) mode &= ~S_ISUID;
        if (::fchown(descriptor, static_cast<uid_t>(-1), original.st_gid) != 0 &&
            (::fstat(descriptor, &now) != 0 || now.st_gid != original.st_gid)) {
            mode &= ~S_ISGID;
        }
    }
    return ::fchmod(descriptor, mode) == 0;
}

}  // namespace

struct ReplacementFile::Names {
    std::string target;     // the file the path finally names
    std::string temporary;  // the new file beside it
};

ReplacementFile::ReplacementFile() = default;

ReplacementFile::~ReplacementFile() { abandon(); }

bool ReplacementFile::begin(const std::string& path) {
    abandon();
    error_ = 0;
    if (path.empty()) {
        error_ = ENOENT;
        return false;
    }
    auto names = std::make_unique<Names>();
    // Write beside the file that the path finally names, so that a symbolic
    // link stays a link and the rename never crosses file systems.
    char* resolved = ::realpath(path.c_str(), nullptr);
    names->target = resolved != nullptr ? resolved : path;
    std::free(resolved);
    struct stat original {};
    const bool exists = ::stat(names->target.c_str(), &original) == 0;
    if (exists && S_ISDIR(original.st_mode)) {
        error_ = EISDIR;
        return false;
    }
    // A device, a pipe or a socket is never renamed over.
    if (exists && !S_ISREG(original.st_mode)) {
        error_ = EINVAL;
        return false;
    }
    // The rename would replace a file that must not be written: one the user
    // may not write, or whose mode denies its owner writing (an
    // administrator, whom the system lets write it, is refused too).
    if (exists && (::access(names->target.c_str(), W_OK) != 0 || (original.st_mode & S_IWUSR) == 0)) {
        error_ = EACCES;
        return false;
    }
    names->temporary = directoryOf(names->target) + "/" + replacementPrefix(baseNameOf(names->target)) + "XXXXXX";
    // No interrupt comes between the file's creation and its record.
    sigset_t interrupts;
    sigset_t previous;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    const int descriptor = ::mkostemp(names->temporary.data(), O_CLOEXEC);
    const int created = errno;
    if (descriptor >= 0) interruptTicket_ = removeOnInterrupt(names->temporary);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (descriptor < 0) {
        error_ = created;
        return false;
    }
    if (exists && !keepOwnerAndMode(descriptor, original)) {
        error_ = errno;
        ::close(descriptor);
        ::unlink(names->temporary.c_str());
        keepOnInterrupt(interruptTicket_);
        interruptTicket_ = -1;
        return false;
    }
    file_ = File();
    file_.handle_ = descriptor;
    file_.writable_ = true;
    names_ = std::move(names);
    open_ = true;
    return true;
}

bool ReplacementFile::commit(FileLock* heldLock) {
    // The rename keeps the caller's lock on the old file until the caller
    // lets it go.
    (void)heldLock;
    if (!open_) {
        error_ = EBADF;
        return false;
    }
    bool ok = closeTemporary();
    // An injected failure of the rename must leave the old file: checked first.
    if (ok && nextWriteOperationFails()) {
        ok = false;
        error_ = EIO;
    } else if (ok && std::rename(names_->temporary.c_str(), names_->target.c_str()) != 0) {
        ok = false;
        error_ = errno;
    }
    if (!ok) {
        abandon();
        return false;
    }
    keepOnInterrupt(interruptTicket_);
    interruptTicket_ = -1;
    // Make the rename itself durable; the new content is complete either way.
    const int directory = ::open(directoryOf(names_->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    open_ = false;
    names_.reset();
    return true;
}

void ReplacementFile::abandon() {
    if (!open_) return;
    file_ = File();
    ::unlink(names_->temporary.c_str());
    keepOnInterrupt(interruptTicket_);
    interruptTicket_ = -1;
    names_.reset();
    open_ = false;
}

void removeLeftoverReplacements(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return;
    const std::string target = resolved;
    std::free(resolved);
    const std::string directory = directoryOf(target);
    const std::string name = baseNameOf(target);
    std::vector<std::string> leftovers;
    listDirectory(directory, [&](const std::string& entry, bool isDirectory) {
        if (!isDirectory && isReplacementOf(entry, name)) leftovers.push_back(entry);
    });
    for (const std::string& leftover : leftovers) ::unlink(joinPath(directory, leftover).c_str());
}

std::string nameFromLocalText(const std::string& local) { return local; }

bool localTextFromName(const std::string& name, std::string& local) {
    local = name;
    return true;
}

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace varnol::platform
