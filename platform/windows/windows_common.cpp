/*
 * Turns UTF-8 names into absolute, literal wide paths for system calls, turns such paths back into
 * text, and maps system errors to errno values. systemPath converts the name, has the system
 * complete a relative one, then folds its dots and adds the prefix that shownPath takes off again.
 * A failure of systemPath travels through the thread's last-error value, so a caller must read it
 * before making another system call.
 */
#include "platform/windows/windows_common.h"

#include <cerrno>
#include <vector>

namespace varnol::platform::windows {

namespace {

constexpr wchar_t kLiteralPrefix[] = L"\\\\?\\";
constexpr wchar_t kLiteralUncPrefix[] = L"\\\\?\\UNC\\";

bool startsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// "C:name" without a backslash is relative to that drive's current directory, so it fails here and
// systemPath leaves it to the system.
bool isDriveAbsolute(const std::wstring& path) {
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// Folds "." and ".." and empty components of the part of path after its
// root (a drive "X:" or a share "\\server\share").
std::wstring folded(const std::wstring& root, const std::wstring& rest) {
    // Components pile up and ".." takes the last one off; at the root it has nothing to remove and
    // is dropped. With root "C:", the rest "a\.\b\..\c" gives "C:\a\c".
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos) end = rest.size();
        std::wstring part = rest.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::wstring result = root;
    for (const std::wstring& part : parts) result += L"\\" + part;
    // A drive root needs its backslash, as "C:" alone does not name the root directory.
    if (parts.empty()) result += L"\\";
    return result;
}

// The absolute form by the system's rules, for names that are not yet
// absolute (relative to the current directory or to the current drive).
bool absoluteBySystem(const std::wstring& name, std::wstring& absolute) {
    // The first call returns the room needed including the terminating zero, the second the length
    // without it. A second result that reaches the buffer's size means the path grew in between,
    // for example by a change of current directory.
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD got = GetFullPathNameW(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (got == 0 || got >= buffer.size()) return false;
    absolute.assign(buffer.data(), got);
    return true;
}

}  // namespace

bool wideFromUtf8(const std::string& text, std::wstring& wide, InvalidText invalid) {
    wide.clear();
    // The system call fails on a length of zero, so empty text is answered here as a success.
    if (text.empty()) return true;
    const DWORD flags = invalid == InvalidText::refuse ? MB_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    wide.resize(static_cast<size_t>(needed));
    return MultiByteToWideChar(CP_UTF8, flags, text.data(), length, wide.data(), needed) == needed;
}

bool utf8FromWide(const std::wstring& wide, std::string& text, InvalidText invalid) {
    text.clear();
    if (wide.empty()) return true;
    const DWORD flags = invalid == InvalidText::refuse ? WC_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    text.resize(static_cast<size_t>(needed));
    return WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, text.data(), needed, nullptr, nullptr) == needed;
}

bool systemPath(const std::string& name, std::wstring& path) {
    std::wstring wide;
    // An embedded NUL would end the name early in system calls that take zero-terminated strings,
    // and so lead to another file.
    if (name.empty() || !wideFromUtf8(name, wide) || wide.find(L'\0') != std::wstring::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) {
        path = wide;  // already in the system's literal or device form
        return true;
    }
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    if (!isDriveAbsolute(wide) && !startsWith(wide, L"\\\\")) {
        std::wstring absolute;
        if (!absoluteBySystem(wide, absolute)) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
        if (startsWith(absolute, L"\\\\.\\")) {  // a device the user named himself
            path = absolute;
            return true;
        }
        wide = absolute;
    }
    // A relative name can also come out as a share path, when the current directory is on a share,
    // so both forms are handled from here on. "C:/a/../b.txt" becomes "\\?\C:\b.txt".
    if (isDriveAbsolute(wide)) {
        path = kLiteralPrefix + folded(wide.substr(0, 2), wide.substr(3));
        return true;
    }
    // \\server\share\rest
    const size_t serverEnd = wide.find(L'\\', 2);
    const size_t shareEnd = serverEnd == std::wstring::npos ? std::wstring::npos : wide.find(L'\\', serverEnd + 1);
    // Without a backslash after the server there is no share, and a backslash at index 2 means an
    // empty server name.
    if (serverEnd == std::wstring::npos || serverEnd == 2) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Server and share together form the root, so ".." cannot climb out of the share:
    // "\\srv\data\x\.." becomes "\\?\UNC\srv\data\".
    const std::wstring share = wide.substr(2, shareEnd == std::wstring::npos ? std::wstring::npos : shareEnd - 2);
    const std::wstring rest = shareEnd == std::wstring::npos ? std::wstring() : wide.substr(shareEnd + 1);
    path = kLiteralUncPrefix + folded(share, rest);
    return true;
}

std::string shownPath(const std::wstring& path) {
    std::wstring plain = path;
    // The share prefix begins with the plain literal prefix, so it must be tested first; otherwise
    // "\\?\UNC\srv\data" would be shown as "UNC\srv\data".
    if (startsWith(plain, kLiteralUncPrefix)) {
        plain = L"\\\\" + plain.substr(wcslen(kLiteralUncPrefix));
    } else if (startsWith(plain, kLiteralPrefix)) {
        plain = plain.substr(wcslen(kLiteralPrefix));
    }
    std::string text;
    utf8FromWide(plain, text);
    return text;
}

int errnoFromSystemError(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return EINVAL;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    // An unlisted failure becomes a general input/output error, so it is never mistaken for 0.
    default: return EIO;
    }
}

DWORD attributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool isRegularFile(HANDLE handle, int& error) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        error = EINVAL;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        error = errnoFromSystemError(GetLastError());
        return false;
    }
    // A directory's handle has the disk type too, so the attributes must tell it apart.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = EISDIR;
        return false;
    }
    return true;
}

}  // namespace varnol::platform::windows
