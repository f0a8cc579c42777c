// The gate between an in-place updater and the programs that read the same
// archive. An updater holds it exclusively from before its first change
// until the archive is whole again; a reader holds it shared while it reads
// the header and the index, and so waits while an update runs. It is apart
// from the updaters' own lock (platform/file_lock.h), which readers never
// wait for.
//
// The gate is a lock on one byte far beyond the end of any archive, of the
// open file itself: it is released when the gate is left or its holder ends,
// however it ends.
#pragma once

#include <cstdint>
#include <string>

namespace varnol::platform {

class ReadGate {
public:
    ReadGate() = default;
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;
    // Leaves a gate still held.
    ~ReadGate();

    // Waits until the gate of the existing file at path is free for this
    // holder, shared (a reader) or exclusive (an updater, which needs the
    // right to write the file), and holds it. A gate held before is left
    // first. False, with the error number in lastError(), when the file
    // cannot be opened or the gate cannot be taken.
    bool enter(const std::string& path, bool exclusive);
    void leave();
    bool isHeld() const { return handle_ != kNoHandle; }

    int lastError() const { return error_; }

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;  // the system's handle of the file, kept opaque
    int error_ = 0;
};

}  // namespace varnol::platform
