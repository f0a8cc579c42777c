// What the replacement of a file does the same on every system, and a whole
// file replaced by bytes in memory through it.
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace platform {

bool ReplacementFile::closeTemporary() {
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

}  // namespace platform
