// Files on Windows: names are UTF-8 and go through the wide-character calls
// (windows_common.h); reads and writes name their position, so the file
// pointer is never relied on. Files are opened with every kind of sharing
// allowed, as POSIX files are: another program may read, write, rename or
// delete the file while it is open here. A handle opened for synchronous
// reads takes a read with an OVERLAPPED position from several threads at once.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/file.h"
#include "platform/windows/windows_common.h"
#include "platform/write_faults.h"

namespace varnol::platform {

void stopAtOnce(int status) {
    // ExitProcess would still run the libraries' detach code, which can wait
    // for a lock another thread held when it was cut off.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

namespace {

using windows::attributesOf;
using windows::errnoFromSystemError;
using windows::isRegularFile;
using windows::systemPath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest single read or write handed to the system.
constexpr size_t kChunk = 1u << 30;

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

int lastErrno() { return errnoFromSystemError(GetLastError()); }

OVERLAPPED at(uint64_t position) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(position >> 32);
    return overlapped;
}

// Why a name could not be opened as a file: a directory there reads as
// EISDIR, as on POSIX.
int openError(const std::wstring& path) {
    const DWORD error = GetLastError();
    const DWORD attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    return errnoFromSystemError(error);
}

// Windows refuses to write a file that has the read-only attribute. Wine
// running as root would write it anyway; the rule is checked here so that the
// programs behave as on Windows.
bool isReadOnly(const std::wstring& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool truncateToZero(HANDLE handle) {
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// Where the file of handle really is (\\?\ form); false when the system
// cannot say.
bool finalPathOf(HANDLE handle, std::wstring& path) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD got = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (got == 0) return false;
        if (got < buffer.size()) {
            path.assign(buffer.data(), got);
            return true;
        }
        buffer.assign(got + 1, L'\0');
    }
    return false;
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// True when the file of handle is the one at path and not one that a link at
// the name leads to. A directory above it may be reached through a link (the
// user's choice); only the last step counts.
bool landsAt(HANDLE handle, const std::wstring& path) {
    std::wstring final;
    if (!finalPathOf(handle, final)) return false;
    if (sameName(final, path)) return true;
    const size_t cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos) return false;
    const HANDLE parent = CreateFileW(path.substr(0, cut).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (parent == INVALID_HANDLE_VALUE) return false;
    std::wstring parentFinal;
    const bool known = finalPathOf(parent, parentFinal);
    CloseHandle(parent);
    return known && sameName(final, parentFinal + path.substr(cut));
}

// Creates or empties the file at name without following a link there. A
// symbolic link that the system shows as one (a reparse point) is removed
// and a new file takes its place; CREATE_NEW keeps a link put there meanwhile
// from being followed. A link to a directory is refused (ELOOP). A link the
// system does not show as one (Wine shows a Unix link to a file as the file
// itself, and removing it would remove its target) is found by where the
// opened file really is, and refused (ELOOP) with nothing changed.
HANDLE createNotFollowing(const std::wstring& name, int& error) {
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD attributes = attributesOf(name);
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool empty = false;  // a new file, nothing to truncate
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = ELOOP;
            return INVALID_HANDLE_VALUE;
        }
        if (!DeleteFileW(name.c_str())) {  // the link itself, not its target
            error = lastErrno();
            return INVALID_HANDLE_VALUE;
        }
        handle = CreateFileW(name.c_str(), kAccess, kShareAll, nullptr, CREATE_NEW, kFlags, nullptr);
        empty = true;
    } else {
        if (isReadOnly(name)) {
            error = EACCES;
            return INVALID_HANDLE_VALUE;
        }
        handle = CreateFileW(name.c_str(), kAccess, kShareAll, nullptr, OPEN_EXISTING, kFlags, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
            // Nothing there (or a link to nothing, which CREATE_NEW refuses).
            handle = CreateFileW(name.c_str(), kAccess, kShareAll, nullptr, CREATE_NEW, kFlags, nullptr);
            empty = true;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = openError(name);
        return INVALID_HANDLE_VALUE;
    }
    if (!landsAt(handle, name)) {
        CloseHandle(handle);
        error = ELOOP;
        return INVALID_HANDLE_VALUE;
    }
    if (!empty && !truncateToZero(handle)) {
        error = lastErrno();
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

File::File(File&& other) noexcept
    : handle_(other.handle_), writable_(other.writable_), error_(other.error_) {
    other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) CloseHandle(handleOf(handle_));
        handle_ = other.handle_;
        writable_ = other.writable_;
        error_ = other.error_;
        other.handle_ = kNoHandle;
    }
    return *this;
}

File::~File() {
    if (isOpen()) CloseHandle(handleOf(handle_));
}

bool File::openForReading(const std::string& path) {
    if (isOpen()) CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    std::wstring name;
    if (!systemPath(path, name)) {
        error_ = ENOENT;
        return false;
    }
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = openError(name);
        return false;
    }
    if (!isRegularFile(handle, error_)) {
        CloseHandle(handle);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    error_ = 0;
    return true;
}

bool File::openForUpdate(const std::string& path) {
    if (isOpen()) CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    std::wstring name;
    if (!systemPath(path, name)) {
        error_ = ENOENT;
        return false;
    }
    if (isReadOnly(name)) {
        error_ = EACCES;
        return false;
    }
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = openError(name);
        return false;
    }
    if (!isRegularFile(handle, error_)) {
        CloseHandle(handle);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    writable_ = true;
    error_ = 0;
    return true;
}

bool File::create(const std::string& path, CreateMode mode) {
    if (isOpen()) CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
    writable_ = false;
    std::wstring name;
    if (!systemPath(path, name)) {
        error_ = ENOENT;
        return false;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    switch (mode) {
    case CreateMode::replace:
        if (isReadOnly(name)) {
            error_ = EACCES;
            return false;
        }
        // Then emptied: CREATE_ALWAYS would refuse a hidden file.
        handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE && !truncateToZero(handle)) {
            error_ = lastErrno();
            CloseHandle(handle);
            return false;
        }
        break;
    case CreateMode::newOnly:
        handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        break;
    case CreateMode::replaceNotFollowing:
        handle = createNotFollowing(name, error_);
        if (handle == INVALID_HANDLE_VALUE) return false;
        break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = openError(name);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    writable_ = true;
    error_ = 0;
    return true;
}


bool File::readAt(uint64_t position, void* buffer, size_t length, int& error) const {
    uint8_t* into = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        const DWORD asked = static_cast<DWORD>(std::min(length - done, kChunk));
        OVERLAPPED overlapped = at(position + done);
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), into + done, asked, &got, &overlapped)) {
            const DWORD systemError = GetLastError();
            error = systemError == ERROR_HANDLE_EOF ? 0 : errnoFromSystemError(systemError);
            return false;
        }
        if (got == 0) {
            error = 0;  // the file ends first
            return false;
        }
        done += got;
    }
    return true;
}

bool File::readAt(uint64_t position, void* buffer, size_t length) const {
    int error = 0;
    if (readAt(position, buffer, length, error)) return true;
    error_ = error;
    return false;
}

bool File::writeAt(uint64_t position, const void* bytes, size_t length) {
    if (nextWriteOperationFails()) {
        error_ = EIO;
        return false;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < length) {
        const DWORD asked = static_cast<DWORD>(std::min(length - done, kChunk));
        OVERLAPPED overlapped = at(position + done);
        DWORD put = 0;
        if (!WriteFile(handleOf(handle_), from + done, asked, &put, &overlapped)) {
            error_ = lastErrno();
            return false;
        }
        if (put == 0) {
            error_ = EIO;
            return false;
        }
        done += put;
    }
    return true;
}

bool File::size(uint64_t& bytes) const {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handleOf(handle_), &value)) {
        error_ = lastErrno();
        return false;
    }
    bytes = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool File::identity(FileIdentity& id) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(handle_), &info)) {
        error_ = lastErrno();
        return false;
    }
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool File::flush() {
    if (writable_ && nextWriteOperationFails()) {
        error_ = EIO;
        return false;
    }
    if (writable_ && !FlushFileBuffers(handleOf(handle_))) {
        error_ = lastErrno();
        return false;
    }
    return true;
}

bool File::truncate(uint64_t bytes) {
    if (writable_ && nextWriteOperationFails()) {
        error_ = EIO;
        return false;
    }
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(bytes);
    if (!SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &end, sizeof end)) {
        error_ = lastErrno();
        return false;
    }
    return true;
}

bool File::close() {
    if (!isOpen()) return true;
    const HANDLE handle = handleOf(handle_);
    handle_ = kNoHandle;
    const bool injected = writable_ && nextWriteOperationFails();
    const bool closed = CloseHandle(handle) != 0;
    if (injected) {
        error_ = EIO;
        return false;
    }
    if (!closed) {
        error_ = lastErrno();
        return false;
    }
    return true;
}

// A file's creation or removal is stored with the folder's own records; the
// files' flushes are all that can be asked for.
bool flushFolderOf(const std::string&, int& error) {
    error = 0;
    return true;
}

}  // namespace varnol::platform
