/*
 * Asks the terminal driver for the width of standard error; a failed ioctl, as on a pipe, gives 0.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace varnol::platform {

int standardErrorColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void useBinaryStandardOutput() {}  // POSIX streams never translate

}  // namespace varnol::platform
