/*
 * Measures the console window on standard error and makes standard output binary.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace varnol::platform {

int standardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    // Both edges are inclusive: 0 to 79 gives 80.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void useBinaryStandardOutput() {
    // Text buffered earlier still leaves in the old mode.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace varnol::platform
