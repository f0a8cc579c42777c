// The file system on Windows. Names are UTF-8 and reach the system through
// the wide-character calls as literal absolute paths (windows_common.h);
// names in the ANSI code page are converted at the programs' edges
// (nameFromLocalText, localTextFromName).
#include "platform/file_system.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/interrupt_cleanup.h"
#include "platform/replacement_file.h"
#include "platform/windows/windows_common.h"
#include "platform/write_faults.h"

namespace varnol::platform {

using windows::attributesOf;
using windows::errnoFromSystemError;
using windows::systemPath;
using windows::utf8FromWide;
using windows::wideFromUtf8;

namespace {

// The longest path the wide-character calls take, and the longest name of
// one component that Windows' file systems take, in UTF-16 units.
constexpr size_t kLongestPath = 32767;
constexpr size_t kLongestComponent = 255;

bool hasOverlongComponent(const std::wstring& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        if (end - start > kLongestComponent) return true;
        start = end + 1;
    }
    return false;
}

bool hasAttribute(DWORD attributes, DWORD bit) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & bit) != 0;
}

// The attributes of what path finally names, through symbolic links and
// junctions; INVALID_FILE_ATTRIBUTES when nothing (or a dangling link) is there.
DWORD followedAttributes(const std::wstring& path) {
    const DWORD attributes = attributesOf(path);
    if (!hasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT)) return attributes;
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known ? information.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

std::string lossyUtf8(const std::wstring& wide) {
    std::string text;
    if (utf8FromWide(wide, text)) return text;
    // A name with an unpaired surrogate: shown with replacement characters,
    // so that it is reported when it is opened.
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    text.assign(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

}  // namespace

std::string currentDirectory() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return std::string();
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (got == 0 || got >= buffer.size()) return std::string();
    return windows::shownPath(std::wstring(buffer.data(), got));
}

std::string fullPath(const std::string& path) {
    std::wstring wide;
    if (path.empty() || !wideFromUtf8(path, wide)) return std::string();
    // The system's own function, with its rules for drives, "." and "..".
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0 || needed > kLongestPath) return std::string();
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD got = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (got == 0 || got >= buffer.size()) return std::string();
    const std::wstring absolute(buffer.data(), got);
    std::string result;
    if (hasOverlongComponent(absolute) || !utf8FromWide(absolute, result)) return std::string();
    return result;
}

bool isDirectory(const std::string& path) {
    std::wstring name;
    return systemPath(path, name) && hasAttribute(followedAttributes(name), FILE_ATTRIBUTE_DIRECTORY);
}

bool fileExists(const std::string& path) {
    std::wstring name;
    return systemPath(path, name) && followedAttributes(name) != INVALID_FILE_ATTRIBUTES;
}

bool nameExists(const std::string& path) {
    std::wstring name;
    return systemPath(path, name) && attributesOf(name) != INVALID_FILE_ATTRIBUTES;
}

bool isSymbolicLink(const std::string& path) {
    std::wstring name;
    return systemPath(path, name) && hasAttribute(attributesOf(name), FILE_ATTRIBUTE_REPARSE_POINT);
}

bool makeDirectory(const std::string& path) {
    std::wstring name;
    if (!systemPath(path, name)) return false;
    if (CreateDirectoryW(name.c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
        errno = errnoFromSystemError(error);
        return false;
    }
    const DWORD attributes = attributesOf(name);
    if (hasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY) && !hasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT)) {
        return true;
    }
    errno = EEXIST;
    return false;
}

bool removeFile(const std::string& path) {
    std::wstring name;
    return systemPath(path, name) && DeleteFileW(name.c_str()) != 0;
}

bool readWholeFile(const std::string& path, std::string& contents) {
    File file;
    uint64_t length = 0;
    if (!file.openForReading(path) || !file.size(length) || length > SIZE_MAX) return false;
    contents.assign(static_cast<size_t>(length), '\0');
    if (length > 0 && !file.readAt(0, contents.data(), contents.size())) return false;
    return file.close();
}

FILE* openFile(const std::string& path, const char* mode) {
    std::wstring name;
    if (!systemPath(path, name)) return nullptr;
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    int error = 0;
    if (!windows::isRegularFile(handle, error)) {
        CloseHandle(handle);
        return nullptr;
    }
    // The stream owns the handle from here on: closing it closes the handle.
    const bool binary = std::string(mode).find('b') != std::string::npos;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | (binary ? _O_BINARY : _O_TEXT));
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) _close(descriptor);
    return file;
}

bool listDirectory(const std::string& path,
                   const std::function<void(const std::string& name, bool isDirectory)>& visit) {
    std::wstring name;
    if (!systemPath(path, name)) return false;
    const std::wstring pattern = name + (name.back() == L'\\' ? L"*" : L"\\*");
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::wstring item = found.cFileName;
        if (item == L"." || item == L"..") continue;
        const std::string itemName = lossyUtf8(item);
        bool directoryBit = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            directoryBit = isDirectory(joinPath(path, itemName));
        }
        visit(itemName, directoryBit);
    } while (FindNextFileW(search, &found));
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return whole;
}

bool isAbsolutePath(const std::string& path) {
    // A drive ("C:\x", also the drive-relative "C:x") or a separator first
    // ("\\server\share", "\x" on the current drive).
    if (path.empty()) return false;
    return path[0] == '\\' || path[0] == '/' || (path.size() >= 2 && path[1] == ':');
}

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '\\' || directory.back() == '/') return directory + name;
    return directory + "\\" + name;
}

std::string folderOfPath(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return std::string();
    // The root of a drive, or of the current drive (a lone separator), stays whole.
    const bool root = separator == 0 || (separator == 2 && path[1] == ':');
    return path.substr(0, root ? separator + 1 : separator);
}

std::string nameFromLocalText(const std::string& local) {
    if (local.empty()) return local;
    // As the ANSI calls read a name: every byte sequence gives some text.
    const int length = static_cast<int>(local.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, local.data(), length, nullptr, 0);
    if (needed <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, local.data(), length, wide.data(), needed);
    return lossyUtf8(wide);
}

bool localTextFromName(const std::string& name, std::string& local) {
    local.clear();
    std::wstring wide;
    if (!wideFromUtf8(name, wide)) return false;
    if (wide.empty()) return true;
    const int length = static_cast<int>(wide.size());
    BOOL defaultUsed = FALSE;
    const int needed =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &defaultUsed);
    if (needed <= 0 || defaultUsed) return false;
    local.resize(static_cast<size_t>(needed));
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, local.data(), needed, nullptr,
                               &defaultUsed) == needed &&
           !defaultUsed;
}

namespace {

// The file that path finally names (through symbolic links), or path itself
// when nothing is there yet.
std::wstring finalTarget(const std::wstring& path) {
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    std::vector<wchar_t> buffer(kLongestPath + 1);
    const DWORD got = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (got == 0 || got >= buffer.size()) return path;
    return std::wstring(buffer.data(), got);
}

// The folder of a system path (with its separator) and its last component.
std::wstring folderPart(const std::wstring& path) {
    const size_t separator = path.find_last_of(L'\\');
    return path.substr(0, separator == std::wstring::npos ? 0 : separator + 1);
}

std::wstring namePart(const std::wstring& path) {
    const size_t separator = path.find_last_of(L'\\');
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// A new, empty file beside target, opened for writing; its name in temporary.
// It may be deleted while open, so that an interrupt can remove it
// (platform/interrupt_cleanup.h).
HANDLE createBeside(const std::wstring& target, std::wstring& temporary, int& error) {
    const std::wstring directory = folderPart(target);
    std::wstring prefix;
    if (!wideFromUtf8(replacementPrefix(lossyUtf8(namePart(target))), prefix)) {
        error = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t unique = ((static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ (GetTickCount64() << 8) ^
                           ++counter) * 0x9E3779B97F4A7C15ull;
        std::wstring letters;
        for (int i = 0; i < 6; ++i) {
            letters.push_back(kLetters[(unique >> 40) % 62]);
            unique *= 0x9E3779B97F4A7C15ull;
            unique += static_cast<uint64_t>(i) + 1;
        }
        temporary = directory + prefix + letters;
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = errnoFromSystemError(GetLastError());
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string realFilePath(const std::string& path) {
    // A link in a folder above leads to the same folder: only a link at the
    // name itself puts the file elsewhere.
    std::wstring name;
    if (!systemPath(path, name) || !hasAttribute(attributesOf(name), FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    const std::wstring target = finalTarget(name);
    return target == name ? path : windows::shownPath(target);
}

struct ReplacementFile::Names {
    std::wstring target;     // the file the path finally names
    std::wstring temporary;  // the new file beside it
    DWORD originalAttributes = INVALID_FILE_ATTRIBUTES;
};

ReplacementFile::ReplacementFile() = default;

ReplacementFile::~ReplacementFile() { abandon(); }

bool ReplacementFile::begin(const std::string& path) {
    abandon();
    error_ = 0;
    std::wstring named;
    if (path.empty() || !systemPath(path, named)) {
        error_ = ENOENT;
        return false;
    }
    auto names = std::make_unique<Names>();
    // Write beside the file that the path finally names, so that a symbolic
    // link stays a link and the rename never crosses volumes.
    names->target = finalTarget(named);
    names->originalAttributes = attributesOf(names->target);
    if (hasAttribute(names->originalAttributes, FILE_ATTRIBUTE_DIRECTORY)) {
        error_ = EISDIR;
        return false;
    }
    // Windows replaces no read-only file (Wine running as root would).
    if (hasAttribute(names->originalAttributes, FILE_ATTRIBUTE_READONLY)) {
        error_ = EACCES;
        return false;
    }
    const HANDLE handle = createBeside(names->target, names->temporary, error_);
    if (handle == INVALID_HANDLE_VALUE) return false;
    interruptTicket_ = removeOnInterrupt(names->temporary);
    file_ = File();
    file_.handle_ = reinterpret_cast<intptr_t>(handle);
    file_.writable_ = true;
    names_ = std::move(names);
    open_ = true;
    return true;
}

bool ReplacementFile::commit(FileLock* heldLock) {
    if (!open_) {
        error_ = EBADF;
        return false;
    }
    bool ok = closeTemporary();
    // The new file keeps the old one's attributes (hidden, system, archive).
    const DWORD original = names_->originalAttributes;
    if (ok && original != INVALID_FILE_ATTRIBUTES) {
        const DWORD kept = original & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        ok = SetFileAttributesW(names_->temporary.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL) != 0;
        if (!ok) error_ = errnoFromSystemError(GetLastError());
    }
    // The rename replaces the old file in one step, and returns only when it
    // has reached the disk. An injected failure of it must leave the old
    // file: checked first.
    // The caller's lock (heldLock) lives on no file: it stays held.
    (void)heldLock;
    if (ok && nextWriteOperationFails()) {
        ok = false;
        error_ = EIO;
    }
    if (ok && !MoveFileExW(names_->temporary.c_str(), names_->target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error_ = errnoFromSystemError(GetLastError());
    }
    if (!ok) {
        abandon();
        return false;
    }
    keepOnInterrupt(interruptTicket_);
    interruptTicket_ = -1;
    open_ = false;
    names_.reset();
    return true;
}

void ReplacementFile::abandon() {
    if (!open_) return;
    file_ = File();
    DeleteFileW(names_->temporary.c_str());
    keepOnInterrupt(interruptTicket_);
    interruptTicket_ = -1;
    names_.reset();
    open_ = false;
}

void removeLeftoverReplacements(const std::string& path) {
    std::wstring named;
    if (!systemPath(path, named)) return;
    const std::wstring target = finalTarget(named);
    const std::wstring directory = folderPart(target);
    const std::string name = lossyUtf8(namePart(target));
    std::vector<std::wstring> leftovers;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW((directory + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        if (isReplacementOf(lossyUtf8(found.cFileName), name)) leftovers.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& leftover : leftovers) DeleteFileW((directory + leftover).c_str());
}

bool standardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace varnol::platform
