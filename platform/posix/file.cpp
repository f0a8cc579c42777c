#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file.h"
#include "platform/posix/regular_file.h"
#include "platform/write_faults.h"

namespace varnol::platform {

void stopAtOnce(int status) { std::_Exit(status); }

namespace {

int descriptorOf(intptr_t handle) { return static_cast<int>(handle); }

// A regular file only: a directory, a pipe, a device or a socket opened by
// name is refused.
bool isRegular(int descriptor, int& error) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0) {
        error = errno;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
        return false;
    }
    return true;
}

// Takes O_NONBLOCK off again: it was there only so that the open could not wait.
bool blockingAgain(int descriptor, int& error) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// Opens path with flags without waiting and keeps it only when it is a regular file.
int openRegular(const char* path, int flags, int& error) {
    const int descriptor = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    if (!isRegular(descriptor, error) || !blockingAgain(descriptor, error)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Something at the name that a new file may take the place of: a named pipe,
// a device or a socket (neither a file, a directory nor a symbolic link).
bool isSpecialFile(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) &&
           !S_ISLNK(info.st_mode);
}

// A file whose mode gives its owner no write access is not written, even by
// an administrator whom the system would let write it: the same rule as
// for a replaced file (platform/replacement_file.h).
bool ownerMayWrite(int descriptor, int& error) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0) {
        error = errno;
        return false;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        error = EACCES;
        return false;
    }
    return true;
}

}  // namespace

int openRegularFile(const std::string& path, int flags, int& error) {
    return openRegular(path.c_str(), flags, error);
}

File::File(File&& other) noexcept
    : handle_(other.handle_), writable_(other.writable_), error_(other.error_) {
    other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::close(descriptorOf(handle_));
        handle_ = other.handle_;
        writable_ = other.writable_;
        error_ = other.error_;
        other.handle_ = kNoHandle;
    }
    return *this;
}

File::~File() {
    if (isOpen()) ::close(descriptorOf(handle_));
}

bool File::openForReading(const std::string& path) {
    if (isOpen()) ::close(descriptorOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    const int descriptor = openRegular(path.c_str(), O_RDONLY, error_);
    if (descriptor < 0) return false;
    handle_ = descriptor;
    error_ = 0;
    return true;
}

bool File::openForUpdate(const std::string& path) {
    if (isOpen()) ::close(descriptorOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    const int descriptor = openRegular(path.c_str(), O_RDWR, error_);
    if (descriptor < 0) return false;
    if (!ownerMayWrite(descriptor, error_)) {
        ::close(descriptor);
        return false;
    }
    handle_ = descriptor;
    writable_ = true;
    error_ = 0;
    return true;
}

bool File::create(const std::string& path, CreateMode mode) {
    if (isOpen()) ::close(descriptorOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    constexpr int kBase = O_RDWR | O_CREAT;
    int descriptor = -1;
    switch (mode) {
    case CreateMode::replace:
        // Whatever the name leads to, as the user named it: a device too.
        // Opened for reading and writing, a pipe does not wait for a reader.
        descriptor = ::open(path.c_str(), kBase | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor < 0) error_ = errno;
        break;
    case CreateMode::newOnly:
        // O_EXCL succeeds only by making a new regular file, and that open
        // cannot wait: it needs none of openRegular's checks.
        descriptor = ::open(path.c_str(), kBase | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor < 0) error_ = errno;
        break;
    case CreateMode::replaceNotFollowing:
        // A pipe, a device or a socket at the name goes like a link: a new
        // file takes its place.
        if (isSpecialFile(path) && ::unlink(path.c_str()) != 0) {
            error_ = errno;
            return false;
        }
        descriptor = openRegular(path.c_str(), kBase | O_TRUNC | O_NOFOLLOW, error_);
        if (descriptor < 0 && error_ == ELOOP) {
            // A symbolic link sits at the name: it goes, and a new file
            // takes its place. O_EXCL keeps a link put there meanwhile from
            // being followed.
            struct stat info;
            if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::unlink(path.c_str()) == 0) {
                descriptor = openRegular(path.c_str(), kBase | O_EXCL | O_NOFOLLOW, error_);
            } else {
                error_ = ELOOP;
            }
        }
        break;
    }
    if (descriptor < 0) return false;
    handle_ = descriptor;
    writable_ = true;
    error_ = 0;
    return true;
}

bool File::readAt(uint64_t position, void* buffer, size_t length, int& error) const {
    uint8_t* into = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(descriptorOf(handle_), into + done, length - done,
                                    static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0) {
            error = 0;  // the file ends first
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool File::readAt(uint64_t position, void* buffer, size_t length) const {
    int error = 0;
    if (readAt(position, buffer, length, error)) return true;
    error_ = error;
    return false;
}

bool File::writeAt(uint64_t position, const void* bytes, size_t length) {
    if (nextWriteOperationFails()) {
        error_ = EIO;
        return false;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < length) {
        const ssize_t put = ::pwrite(descriptorOf(handle_), from + done, length - done,
                                     static_cast<off_t>(position + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error_ = put < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool File::size(uint64_t& bytes) const {
    struct stat info;
    if (::fstat(descriptorOf(handle_), &info) != 0) {
        error_ = errno;
        return false;
    }
    bytes = static_cast<uint64_t>(info.st_size);
    return true;
}

bool File::identity(FileIdentity& id) const {
    struct stat info;
    if (::fstat(descriptorOf(handle_), &info) != 0) {
        error_ = errno;
        return false;
    }
    id.volume = static_cast<uint64_t>(info.st_dev);
    id.index = static_cast<uint64_t>(info.st_ino);
    return true;
}

bool File::flush() {
    if (writable_ && nextWriteOperationFails()) {
        error_ = EIO;
        return false;
    }
    if (::fsync(descriptorOf(handle_)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool File::truncate(uint64_t bytes) {
    if (writable_ && nextWriteOperationFails()) {
        error_ = EIO;
        return false;
    }
    if (::ftruncate(descriptorOf(handle_), static_cast<off_t>(bytes)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool File::close() {
    if (!isOpen()) return true;
    const int descriptor = descriptorOf(handle_);
    handle_ = kNoHandle;
    const bool injected = writable_ && nextWriteOperationFails();
    const bool closed = ::close(descriptor) == 0;
    if (injected) {
        error_ = EIO;
        return false;
    }
    if (!closed) {
        error_ = errno;
        return false;
    }
    return true;
}

bool flushFolderOf(const std::string& path, int& error) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    error = synced ? 0 : errno;
    ::close(descriptor);
    return synced;
}

}  // namespace varnol::platform
