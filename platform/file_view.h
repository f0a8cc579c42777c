// A file's bytes seen in memory, read-only, without reading them first: the
// system maps the file, and the pages come from its cache as they are
// touched. For code that visits a file's bytes out of order (entries in index
// order lie all over an archive), where one read per piece would cost more
// than the bytes themselves.
//
// The view shows the file as it is while mapped. Should another program
// shorten the file meanwhile, touching the missing part stops the program
// (the system's bus error), so code maps only files it holds the update lock
// of (platform/file_lock.h), which every updater of this system takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace platform {

class FileView {
public:
    FileView() = default;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView();

    // Maps the first size bytes of the open file. False when the system
    // cannot (an empty file, too little address space): the caller then
    // reads the file instead. The file may be closed afterwards.
    bool map(const File& file, uint64_t size);
    // Ends the view (done by the destructor too).
    void unmap();
    // The pages touched so far leave this program's memory; they stay in the
    // system's cache and come back when touched again. For a long walk over
    // a large file, so that it does not all stay resident at once.
    void release();

    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    intptr_t mapping_ = 0;  // Windows: the mapping object
};

}  // namespace platform
