/*
 * Gives a read-only view of the first bytes of an open file through a system file mapping. The
 * three fields are set together once both system calls have succeeded, so unmap() can run at any
 * moment, also twice or from the destructor.
 */
#include <windows.h>

#include <cstdint>

#include "platform/file_view.h"

namespace platform {

FileView::~FileView() { unmap(); }

bool FileView::map(const File& file, uint64_t size) {
    unmap();
    // To MapViewOfFile a length of 0 would mean the whole file; the upper bound keeps the cast to
    // SIZE_T exact in a 32-bit build.
    if (!file.isOpen() || size == 0 || size > SIZE_MAX / 2) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(file.handle_);
    const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return false;
    const void* address = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    if (address == nullptr) {
        CloseHandle(mapping);
        return false;
    }
    data_ = static_cast<const uint8_t*>(address);
    size_ = size;
    mapping_ = reinterpret_cast<intptr_t>(mapping);
    return true;
}

void FileView::release() {
    // Unlocking pages that are not locked takes them out of the working set.
    if (data_ != nullptr) VirtualUnlock(const_cast<uint8_t*>(data_), static_cast<SIZE_T>(size_));
}

void FileView::unmap() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    if (mapping_ != 0) CloseHandle(reinterpret_cast<HANDLE>(mapping_));
    data_ = nullptr;
    size_ = 0;
    mapping_ = 0;
}

}  // namespace platform
