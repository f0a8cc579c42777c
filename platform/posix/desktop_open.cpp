#include "platform/desktop_open.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/file_system.h"

namespace varnol::platform {

namespace {

constexpr char kOpener[] = "xdg-open";

// What a helper process tells through the pipe: the errno of a start that
// failed, or the opener's wait status once it ended. A record is smaller
// than PIPE_BUF, so it arrives whole.
enum RecordKind : int { kNotStarted = 1, kEnded = 2 };
struct Record {
    int kind;
    int value;
};

void tell(int fd, RecordKind kind, int value) {
    const Record record{kind, value};
    while (write(fd, &record, sizeof record) < 0 && errno == EINTR) {
    }
}

// The opener's output goes nowhere: the console stays the program's.
void discardOutput() {
    const int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere < 0) return;
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    if (nowhere > STDERR_FILENO) close(nowhere);
}

// Runs in the watcher: starts the opener, waits for it and tells how it
// ended.
[[noreturn]] void watchOpener(int fd, const std::string& absolute) {
    const pid_t opener = fork();
    if (opener < 0) {
        tell(fd, kNotStarted, errno);
        _exit(1);
    }
    if (opener == 0) {
        discardOutput();
        char* const arguments[] = {const_cast<char*>(kOpener), const_cast<char*>(absolute.c_str()), nullptr};
        execvp(kOpener, arguments);
        tell(fd, kNotStarted, errno);
        _exit(127);
    }
    int status = 0;
    while (waitpid(opener, &status, 0) < 0) {
        if (errno != EINTR) _exit(1);
    }
    tell(fd, kEnded, status);
    _exit(0);
}

// The first record from fd within the wait; false when none came.
bool awaitRecord(int fd, Record& record) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDesktopOpenerWaitMilliseconds);
    size_t got = 0;
    while (got < sizeof record) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, reinterpret_cast<char*>(&record) + got, sizeof record - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// xdg-open's exit statuses: 1 a wrong command line, 2 no such file, 3 a
// tool it needs is missing (no application for the kind), 4 the action
// failed.
DesktopOpenResult resultOf(const Record& record) {
    if (record.kind == kNotStarted) {
        return {DesktopOpenFailure::notStarted, {kOpener, std::strerror(record.value)}};
    }
    const int status = record.value;
    if (WIFSIGNALED(status)) return {DesktopOpenFailure::openerKilled, {kOpener, std::to_string(WTERMSIG(status))}};
    if (!WIFEXITED(status)) return {};
    switch (WEXITSTATUS(status)) {
    case 0: return {};
    case 2: return {DesktopOpenFailure::fileNotFound, {}};
    case 3: return {DesktopOpenFailure::noApplication, {}};
    case 4: return {DesktopOpenFailure::applicationFailed, {}};
    default: return {DesktopOpenFailure::openerFailed, {kOpener, std::to_string(WEXITSTATUS(status))}};
    }
}

}  // namespace

DesktopOpenResult openWithDesktopApplication(const std::string& path) {
    // An absolute name: the opener never takes it for an option.
    const std::string absolute = path.empty() || path[0] == '/' ? path : fullPath(path);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {DesktopOpenFailure::notStarted, {kOpener, std::strerror(errno)}};
    // The opener runs below a watcher in a session of its own, whose parent
    // ends at once: nothing is left for this process to wait for, even when
    // the opener outlives the wait below.
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return {DesktopOpenFailure::notStarted, {kOpener, std::strerror(error)}};
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t watcher = fork();
        if (watcher < 0) {
            tell(report[1], kNotStarted, errno);
            _exit(1);
        }
        if (watcher == 0) watchOpener(report[1], absolute);
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Record record{};
    const bool told = awaitRecord(report[0], record);
    close(report[0]);  // a watcher still waiting then tells no one
    // No word in time: the opener is still at work, which is how an
    // application that it runs in its place looks.
    return told ? resultOf(record) : DesktopOpenResult{};
}

}  // namespace varnol::platform
