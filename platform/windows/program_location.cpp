/*
 * Finds the running executable's directory by asking the system for its path and cutting off the
 * file name; an empty string means failure.
 */
#include "platform/program_location.h"

#include <vector>

#include "platform/windows/windows_common.h"

namespace varnol::platform {

std::string programDirectory(const char* argv0) {
    (void)argv0;  // the system always knows the module's file
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        // A truncated path returns the full buffer size, so only a smaller length proves it whole.
        if (length < buffer.size()) {
            std::wstring program(buffer.data(), length);
            const size_t separator = program.find_last_of(L"\\/");
            if (separator == std::wstring::npos) return std::string();
            program.resize(separator);
            return windows::shownPath(program);
        }
        // Doubling from 260 stops after a try with 33280 characters.
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace varnol::platform
