#include <sys/mman.h>

#include <cstdint>

#include "platform/file_view.h"

namespace platform {

FileView::~FileView() { unmap(); }

bool FileView::map(const File& file, uint64_t size) {
    unmap();
    if (!file.isOpen() || size == 0 || size > SIZE_MAX / 2) return false;
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the page table filled in one go rather than a fault at a time
#endif
    void* address = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, flags, static_cast<int>(file.handle_), 0);
    if (address == MAP_FAILED) return false;
    data_ = static_cast<const uint8_t*>(address);
    size_ = size;
    return true;
}

void FileView::unmap() {
    if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
    data_ = nullptr;
    size_ = 0;
}

}  // namespace platform
