// A whole file replaced by bytes in memory, on every system: the
// replacement file (temporary file beside it, one rename) does the work.
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace platform {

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
