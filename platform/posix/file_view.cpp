#include <sys/mman.h>

#include <cstdint>

#include "platform/file_view.h"

namespace platform {

FileView::~FileView() { unmap(); }

bool FileView::map(const File& file, uint64_t size) {
    unmap();
    if (!file.isOpen() || size == 0 || size > SIZE_MAX / 2) return false;
    // Pages come as they are touched (the system maps a few neighbours with
    // each), so that a walk that releases what it has read stays small.
    void* address =
        ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, static_cast<int>(file.handle_), 0);
    if (address == MAP_FAILED) return false;
    data_ = static_cast<const uint8_t*>(address);
    size_ = size;
    return true;
}

void FileView::release() {
    if (data_ != nullptr) ::madvise(const_cast<uint8_t*>(data_), static_cast<size_t>(size_), MADV_DONTNEED);
}

void FileView::unmap() {
    if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
    data_ = nullptr;
    size_ = 0;
}

}  // namespace platform
