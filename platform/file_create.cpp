// Writing a whole file, on every system: the file object of platform/file.h
// creates it without following a link, writes it and closes it; a file
// whose data did not all reach the disk is removed again.
#include <cstring>

#include "platform/file.h"
#include "platform/file_create.h"

namespace varnol::platform {

bool createWholeFile(const std::string& path, bool replaceExisting, File& file, int& error) {
    if (file.create(path, replaceExisting ? CreateMode::replaceNotFollowing : CreateMode::newOnly)) return true;
    error = file.lastError();
    return false;
}

WholeFileWrite fillWholeFile(File& file, const std::string& path, const void* data, size_t length, int& error) {
    const bool written = file.writeAt(0, data, length);
    const int writeError = file.lastError();
    const bool closed = file.close();
    if (written && closed) {
        error = 0;
        return WholeFileWrite::written;
    }
    error = written ? file.lastError() : writeError;
    removeRegularFile(path);
    return WholeFileWrite::notWritten;
}

WholeFileWrite writeWholeFile(const std::string& path, bool replaceExisting, const void* data, size_t length,
                              int& error) {
    File file;
    if (!createWholeFile(path, replaceExisting, file, error)) return WholeFileWrite::notCreated;
    return fillWholeFile(file, path, data, length, error);
}

std::string errorText(int error) { return std::strerror(error); }

}  // namespace varnol::platform
