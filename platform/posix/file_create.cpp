#include "platform/file_create.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "platform/interrupt_cleanup.h"
#include "platform/write_faults.h"

namespace varnol::platform {

bool makeRealDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info;
    // With stat, a link to a directory would pass as a real one.
    if (lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
        return false;
    }
    return true;
}

bool removeRegularFile(const std::string& path) {
    struct stat info;
    // A file already gone counts as removed.
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode) && unlink(path.c_str()) == 0;
}

// Call it before anything else can change errno.
std::string lastErrorText() { return std::strerror(errno); }

namespace {

// The folder of path and the last component of its name.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// A name beside path that no other thread or run of this program uses now.
std::string temporaryNameBeside(const std::string& path) {
    static std::atomic<uint64_t> counter{0};
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    const std::string suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "~";
    return (folder == "/" ? "/" : folder + "/") + "." + name + suffix;
}

bool writeAll(int descriptor, const void* data, size_t length, int& error) {
    if (nextWriteOperationFails()) {
        error = EIO;
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t wrote = ::pwrite(descriptor, bytes + done, length - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// With replaceExisting, what is at path may be replaced: not a folder, nor a
// file whose owner may not write it.
bool mayReplace(const std::string& path, int& error) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return true;
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        return false;
    }
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        error = EACCES;
        return false;
    }
    return true;
}

// Gives the complete file at temporary its final name: replacing what is
// there, or only where nothing is (EEXIST otherwise). The temporary name is
// gone afterwards either way.
bool nameFile(const std::string& temporary, const std::string& path, bool replaceExisting, int& error) {
    if (replaceExisting) {
        if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
        error = errno;
        ::unlink(temporary.c_str());
        return false;
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = errno;
    // A file system that cannot rename without replacing: a second name,
    // which is never given where one exists.
    if (error == EINVAL && ::link(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    if (error == EINVAL) error = errno;
    ::unlink(temporary.c_str());
    return false;
}

// Where the system cannot make a file without a name: the data goes under a
// temporary name, removed on an interrupt, then takes its own name.
WholeFileWrite writeUnderTemporaryName(const std::string& path, bool replaceExisting, const void* data,
                                       size_t length, int& error) {
    const std::string temporary = temporaryNameBeside(path);
    File file;
    if (!file.create(temporary, CreateMode::newOnly)) {
        error = file.lastError();
        return WholeFileWrite::notCreated;
    }
    const int ticket = removeOnInterrupt(temporary);
    const bool written = file.writeAt(0, data, length);
    const int writeError = file.lastError();
    const bool closed = file.close();
    if (!written || !closed) {
        error = written ? file.lastError() : writeError;
        ::unlink(temporary.c_str());
        keepOnInterrupt(ticket);
        return WholeFileWrite::notWritten;
    }
    const bool named = nameFile(temporary, path, replaceExisting, error);
    keepOnInterrupt(ticket);
    return named ? WholeFileWrite::written : WholeFileWrite::notCreated;
}

// Gives the unnamed file behind descriptor the name path (or, replacing, a
// temporary name that then replaces path).
bool linkUnnamed(int descriptor, const std::string& path, bool replaceExisting, int& error) {
    const std::string source = "/proc/self/fd/" + std::to_string(descriptor);
    const std::string target = replaceExisting ? temporaryNameBeside(path) : path;
    const int ticket = replaceExisting ? removeOnInterrupt(target) : -1;
    // The direct form where the system allows it (newer systems, or a
    // privileged user), else through /proc.
    bool linked = ::linkat(descriptor, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0;
    if (!linked && (errno == ENOENT || errno == EPERM)) {
        linked = ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (!linked) {
        error = errno;
        keepOnInterrupt(ticket);
        return false;
    }
    const bool named = !replaceExisting || nameFile(target, path, true, error);
    keepOnInterrupt(ticket);
    return named;
}

// A new file without a name in folder.
int openUnnamedIn(const std::string& folder) {
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

}  // namespace

WholeFileWrite writeCompleteFile(const std::string& path, bool replaceExisting, const void* data, size_t length,
                                 int& error) {
    error = 0;
    if (replaceExisting && !mayReplace(path, error)) return WholeFileWrite::notCreated;
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    const int descriptor = openUnnamedIn(folder);
    if (descriptor < 0) {
        // The file system (or the kernel) makes no unnamed files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) {
            return writeUnderTemporaryName(path, replaceExisting, data, length, error);
        }
        error = errno;
        return WholeFileWrite::notCreated;
    }
    // The close counts for fault injection before the name is given: a file
    // that fails there never gets it.
    if (!writeAll(descriptor, data, length, error) || nextWriteOperationFails()) {
        if (error == 0) error = EIO;
        ::close(descriptor);
        return WholeFileWrite::notWritten;
    }
    const bool named = linkUnnamed(descriptor, path, replaceExisting, error);
    if (::close(descriptor) != 0 && named) {
        error = errno;
        ::unlink(path.c_str());
        return WholeFileWrite::notWritten;
    }
    return named ? WholeFileWrite::written : WholeFileWrite::notCreated;
}

}  // namespace varnol::platform
