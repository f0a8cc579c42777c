// What the Windows side of platform/ shares: names given to platform/ are
// UTF-8 there and reach the system through its wide-character calls, as
// literal absolute paths; the system's error codes become errno values.
#pragma once

#include <windows.h>

#include <string>

namespace varnol::platform::windows {

// What a conversion does with a sequence that is not valid in its form:
// refuse the whole text (names, which must stay exact), or put U+FFFD in its
// place (texts shown to people, which had better show than vanish).
enum class InvalidText { refuse, replace };

// UTF-8 to UTF-16 and back. False when the text is not valid in its form and
// invalid is refuse.
bool wideFromUtf8(const std::string& text, std::wstring& wide, InvalidText invalid = InvalidText::refuse);
bool utf8FromWide(const std::wstring& wide, std::string& text, InvalidText invalid = InvalidText::refuse);

// The wide path that the system calls take for a name: absolute, with
// backslashes, "." and ".." folded by name, in the \\?\ form. That form
// makes every other component literal, so that a name never turns into a
// device (CON, NUL, COM1 ...) and trailing dots or spaces are never dropped
// (which could turn "..." or ".. " into ".."); it also lifts the 260-character
// limit. A relative name is first made absolute by the system's own rules.
// False (with ERROR_INVALID_NAME set) when the name is not valid UTF-8 or
// cannot be made absolute.
bool systemPath(const std::string& name, std::wstring& path);

// The form of a path that is shown and handed back to the callers: UTF-8,
// without the \\?\ prefix.
std::string shownPath(const std::wstring& path);

// The errno value that stands for a system error code.
int errnoFromSystemError(DWORD error);

// The attributes at path (INVALID_FILE_ATTRIBUTES when nothing is there),
// without following a symbolic link.
DWORD attributesOf(const std::wstring& path);

// True when the open handle is a file on a disk and not a directory. A pipe,
// the console or another device that a name can lead to is refused (error
// EINVAL) before anything is read from it; a directory gives EISDIR.
bool isRegularFile(HANDLE handle, int& error);

}  // namespace varnol::platform::windows
