// The programs that the command-line tests run. By default they are this
// build's own, started directly. The same tests also run against the Windows
// build's programs through a launcher (tools/wine-run), chosen by the
// environment:
//
//   VARNOL_TEST_SYSTEM=windows     the programs are Windows programs
//   VARNOL_TEST_LAUNCHER=PATH      the command that runs them
//   VARNOL_TEST_VARNOL=PATH        varnol.exe
//   VARNOL_TEST_VARNOL_FAULTS=PATH varnol_with_write_faults.exe
//   VARNOL_TEST_UPDATERS_WITH_HOOKS=PATH updaters_with_hooks.exe
//   VARNOL_TEST_QUILLET=PATH       quillet.exe
//
// What differs for a Windows program, and how the tests see through it:
// - paths: an argument that is an absolute path of this machine is passed in
//   the Windows form the program would get from a user (drive Z:, backslash
//   separators, as Wine maps the root), and the program shows paths in that
//   form (shownPath);
// - names: arguments and ANSI file names go through the ANSI code page, 1252
//   under Wine's default locale, while names on this side of Wine are UTF-8;
//   an argument is passed as the UTF-8 text of its bytes read in code page
//   1252, so the program gets the same bytes, and a name that the program
//   makes from bytes is compared through the same mapping (ansiName). UTF-16
//   names (-k) arrive as UTF-8, as the Linux build writes them;
// - console output (standard output and standard error) is written in text
//   mode: every line ends in CR LF (consoleText checks that and removes the
//   CR);
// - exit(-1) reads as 255 on both systems.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace varnol::cli {

struct ProgramUnderTest {
    bool windows = false;
    std::string launcher;  // empty: the program starts directly
    std::string varnol;
    std::string varnolWithFaults;  // see tests/support/varnol_with_write_faults.cpp
    std::string updatersWithHooks;  // see tests/support/updaters_with_hooks.cpp
    std::string quillet;
};

inline const ProgramUnderTest& programUnderTest() {
    static const ProgramUnderTest program = [] {
        ProgramUnderTest p;
        const char* system = std::getenv("VARNOL_TEST_SYSTEM");
        p.windows = system != nullptr && std::string(system) == "windows";
        const char* launcher = std::getenv("VARNOL_TEST_LAUNCHER");
        const char* varnol = std::getenv("VARNOL_TEST_VARNOL");
        const char* varnolWithFaults = std::getenv("VARNOL_TEST_VARNOL_FAULTS");
        const char* quillet = std::getenv("VARNOL_TEST_QUILLET");
        const char* updatersWithHooks = std::getenv("VARNOL_TEST_UPDATERS_WITH_HOOKS");
        p.launcher = launcher != nullptr ? launcher : "";
        p.varnol = varnol != nullptr ? varnol : VARNOL_BINARY;
        p.varnolWithFaults = varnolWithFaults != nullptr ? varnolWithFaults : VARNOL_FAULTS_BINARY;
        p.quillet = quillet != nullptr ? quillet : QUILLET_BINARY;
        p.updatersWithHooks = updatersWithHooks != nullptr ? updatersWithHooks : UPDATERS_WITH_HOOKS_BINARY;
        return p;
    }();
    return program;
}

inline bool windowsPrograms() { return programUnderTest().windows; }

// Why the dialogs say they cannot show a window when the tests give the
// program no display.
inline std::string noDisplayReason() {
    return windowsPrograms() ? "no desktop to show windows on" : "DISPLAY is not set";
}

// An absolute path of this machine as the program under test shows it.
inline std::string shownPath(const std::string& path) {
    if (!windowsPrograms() || path.empty() || path[0] != '/') return path;
    std::string shown = "Z:" + path;
    for (char& c : shown) {
        if (c == '/') c = '\\';
    }
    return shown;
}

// text with every marker, and the rest of the path written after it (up to
// the next blank or line end), replaced by the path as the program under test
// shows it: "file @W/x.grf not found." with marker "@W" standing for path.
inline std::string withShownPaths(std::string text, const std::string& marker, const std::string& path) {
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        size_t end = at + marker.size();
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\t') ++end;
        const std::string shown = shownPath(path + text.substr(at + marker.size(), end - at - marker.size()));
        text.replace(at, end - at, shown);
        at += shown.size();
    }
    return text;
}

// bytes read in the given code page, as UTF-8; the bytes themselves when they
// do not convert.
inline std::string decodeToUtf8(const std::string& bytes, const char* codePage) {
    iconv_t converter = iconv_open("UTF-8", codePage);
    if (converter == reinterpret_cast<iconv_t>(-1)) return bytes;
    std::string out(bytes.size() * 4 + 4, '\0');
    char* input = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* output = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(converter, &input, &inLeft, &output, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return bytes;
    out.resize(out.size() - outLeft);
    return out;
}

// Code page 1252 read byte by byte: the five bytes that it leaves undefined
// stand for the code points of the same value, as Wine's table has them.
inline std::string cp1252ToUtf8(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
            continue;
        }
        const std::string one = decodeToUtf8(std::string(1, c), "CP1252");
        if (one.size() > 1 || static_cast<unsigned char>(one[0]) < 0x80) {
            out += one;
        } else {  // undefined in 1252: U+0080 to U+00FF
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// The name a file gets on this side when the program creates it by these
// bytes through the ANSI functions: the bytes themselves on Linux; for a
// Windows program, their text in the ANSI code page as UTF-8. codePage is the
// code page of the locale the test runs Wine in (1252 unless it chose one).
inline std::string ansiName(const std::string& bytes, const char* codePage = "CP1252") {
    if (!windowsPrograms()) return bytes;
    if (std::string(codePage) == "CP1252") return cp1252ToUtf8(bytes);
    return decodeToUtf8(bytes, codePage);
}

// A command-line argument in the form the program under test is given it.
inline std::string programArgument(const std::string& argument) {
    if (!windowsPrograms()) return argument;
    return cp1252ToUtf8(shownPath(argument));
}

// The command that runs program with args: the launcher, if any, the
// program, the arguments.
inline std::vector<std::string> commandLine(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> command;
    if (!programUnderTest().launcher.empty()) command.push_back(programUnderTest().launcher);
    command.push_back(program);
    for (const std::string& arg : args) command.push_back(programArgument(arg));
    return command;
}

// Console output as the tests compare it: Windows programs write text mode,
// where every line feed comes as CR LF; that is checked, and the CR before
// each line feed removed (so "\r\n" written by the program reads "\r\n").
inline std::string consoleText(const std::string& raw) {
    if (!windowsPrograms()) return raw;
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) {
            ADD_FAILURE() << "a line of console output ends without CR LF: " << raw;
        }
        text.push_back(raw[i]);
    }
    return text;
}

}  // namespace varnol::cli
