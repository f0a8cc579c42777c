/*
 * Makes directories and removes files, judging what sits at the name itself, not what a symbolic
 * link there leads to.
 */
#include "platform/file_create.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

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

}  // namespace platform
