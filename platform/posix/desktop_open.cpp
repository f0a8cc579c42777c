#include "platform/desktop_open.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace platform {

namespace {

constexpr char kOpener[] = "xdg-open";

// Writes all of an errno to the pipe (the child's only way to tell).
void tellFailure(int fd, int error) {
    const char* bytes = reinterpret_cast<const char*>(&error);
    size_t left = sizeof error;
    while (left > 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written <= 0) break;
        bytes += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace

bool openWithDesktopApplication(const std::string& path, std::string& reason) {
    // An absolute name: the opener never takes it for an option.
    const std::string absolute = path.empty() || path[0] == '/' ? path : fullPath(path);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The opener runs in a grandchild, so that nothing is left to wait for
    // once it is started; the pipe tells whether the exec succeeded (it
    // closes on exec, or carries the errno of the failure).
    const pid_t child = fork();
    if (child < 0) {
        reason = std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t opener = fork();
        if (opener < 0) {
            tellFailure(report[1], errno);
            _exit(1);
        }
        if (opener == 0) {
            char* const arguments[] = {const_cast<char*>(kOpener), const_cast<char*>(absolute.c_str()), nullptr};
            execvp(kOpener, arguments);
            tellFailure(report[1], errno);
            _exit(127);
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = read(report[0], reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(report[0]);
    if (got == 0) return true;
    reason = std::string("can not start ") + kOpener + ": " + std::strerror(error);
    return false;
}

}  // namespace platform
