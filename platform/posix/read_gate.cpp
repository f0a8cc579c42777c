// The gate is an open-file-description lock (fcntl's F_OFD_SETLKW): it
// belongs to the open file, not to the process, and neither flock (the
// updaters' lock) nor any read or write of the file is held up by it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/read_gate.h"

namespace varnol::platform {

namespace {

// The gate's byte: 2^62, beyond any file this system writes.
constexpr off_t kGateOffset = static_cast<off_t>(1) << 62;

}  // namespace

ReadGate::~ReadGate() { leave(); }

void ReadGate::leave() {
    if (handle_ == kNoHandle) return;
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

bool ReadGate::enter(const std::string& path, bool exclusive) {
    leave();
    // A write lock needs a file opened for writing.
    const int descriptor = ::open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        error_ = errno;
        return false;
    }
    struct flock gate = {};
    gate.l_type = exclusive ? F_WRLCK : F_RDLCK;
    gate.l_whence = SEEK_SET;
    gate.l_start = kGateOffset;
    gate.l_len = 1;
    int result = 0;
    do {
        result = ::fcntl(descriptor, F_OFD_SETLKW, &gate);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error_ = errno;
        ::close(descriptor);
        return false;
    }
    handle_ = descriptor;
    error_ = 0;
    return true;
}

}  // namespace varnol::platform
