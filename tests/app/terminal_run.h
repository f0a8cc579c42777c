// Runs varnol with standard error, and standard output too when asked, on a
// pseudo-terminal, and reads back what a terminal would show.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "cli_fixture.h"

namespace varnol::cli {

struct TerminalRun {
    std::string terminal;  // what the program wrote to the terminal, as the terminal got it
    std::string piped;     // standard output when it was not the terminal
    int status = -1;
};

// How the terminal is set up: in its usual mode, which sends a line feed as
// carriage return and line feed, or raw, so that bytes arrive as written; and
// whether standard error goes to it or stays the test's own.
struct TerminalSetup {
    bool raw = false;
    bool errorOnTerminal = true;
    unsigned short columns = 0;  // the terminal's width; 0 leaves it unknown
};

// Runs varnol with standard error on a new pseudo-terminal, and standard
// output on the same terminal or on a pipe.
inline TerminalRun runWithTerminal(const std::string& directory, const std::vector<std::string>& args,
                                   bool outputOnTerminal, const std::string& lang = "C",
                                   TerminalSetup setup = {}) {
    TerminalRun result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return result;
    }
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return result;
    }
    const std::string slaveName = ::ptsname(master);
    std::vector<std::string> all = {VARNOL_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string langVariable = "LANG=" + lang;
    char* envp[] = {langVariable.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);
        if (slave < 0) ::_exit(120);
        if (setup.raw) {
            termios mode;
            ::tcgetattr(slave, &mode);
            ::cfmakeraw(&mode);
            ::tcsetattr(slave, TCSANOW, &mode);
        }
        if (setup.columns != 0) {
            winsize size{};
            size.ws_col = setup.columns;
            size.ws_row = 24;
            ::ioctl(slave, TIOCSWINSZ, &size);
        }
        if (setup.errorOnTerminal) ::dup2(slave, 2);
        ::dup2(outputOnTerminal ? slave : pipeEnds[1], 1);
        ::close(master);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        if (::chdir(directory.c_str()) != 0) ::_exit(121);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(122);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            result.terminal.append(buffer, static_cast<size_t>(got));
        } else if (!(got < 0 && errno == EINTR)) {
            break;  // EIO once the program has ended and closed the terminal
        }
    }
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) {
            result.piped.append(buffer, static_cast<size_t>(got));
        } else if (!(got < 0 && errno == EINTR)) {
            break;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    ::close(pipeEnds[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return result;
}

// What a terminal shows after the bytes: carriage returns go back to the
// start of the line, backspaces one column, line feeds down, and every other
// byte overwrites the column it lands on. Trailing blanks are dropped.
inline std::vector<std::string> screenOf(const std::string& bytes) {
    std::vector<std::string> lines(1);
    size_t row = 0;
    size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
            if (row == lines.size()) lines.emplace_back();
        } else if (c == '\b') {
            if (column > 0) --column;
        } else {
            std::string& line = lines[row];
            if (line.size() <= column) line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

}  // namespace varnol::cli
