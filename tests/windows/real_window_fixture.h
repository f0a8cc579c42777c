// varnol in real windows under an X server of the tests' own (Xvfb at 24
// bits, started here), looked at through screenshots and used as a user
// would. The screenshots stay in the build tree (tests/screenshots/).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_set.h"

namespace varnol {

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell command line of the test's own making; returns its standard output.
inline std::string shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

class RealWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = std::filesystem::temp_directory_path() / ("varnol-windows-" + std::to_string(getpid()));
        std::filesystem::create_directories(home_);
        const std::string displayFile = (home_ / "display").string();
        xvfb_ = fork();
        if (xvfb_ == 0) {
            FILE* out = std::fopen(displayFile.c_str(), "w");
            if (out == nullptr) _exit(120);
            dup2(fileno(out), 3);
            if (freopen("/dev/null", "w", stderr) == nullptr) _exit(121);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200 && display_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string number = readAll(displayFile);
            if (!number.empty() && number.back() == '\n') display_ = ":" + number.substr(0, number.size() - 1);
        }
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);  // FLTK keeps its preferences there
    }

    static void TearDownTestSuite() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    void SetUp() override { ASSERT_FALSE(display_.empty()) << "Xvfb did not start"; }

    // Starts varnol with args in the repository's top folder (its sample
    // lives there), with LANG naming a locale (by default Japanese, the
    // windows' own language) and no other locale variable.
    pid_t start(const std::vector<std::string>& args, const char* lang = "ja_JP.UTF-8") {
        output_ = (home_ / "varnol.out").string();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(VARNOL_SOURCE_DIR) != 0) _exit(120);
            if (freopen(output_.c_str(), "w", stdout) == nullptr) _exit(121);
            std::vector<char*> argv{const_cast<char*>(VARNOL_BINARY)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) unsetenv(name);
            setenv("LANG", lang, 1);  // the windows' language; the locale need not be installed
            // In the sanitizer build: fontconfig's font cache is no leak of ours.
            std::string leaks = "suppressions=" VARNOL_SOURCE_DIR "/tests/windows/leaks.supp";
            if (const char* options = std::getenv("LSAN_OPTIONS")) leaks = std::string(options) + ":" + leaks;
            setenv("LSAN_OPTIONS", leaks.c_str(), 1);
            execv(VARNOL_BINARY, argv.data());
            _exit(127);
        }
        return child;
    }

    // The id of the dialog's window once it is shown; empty when none comes.
    std::string waitForWindow() {
        const std::string id = shell("timeout 20 xdotool search --sync --onlyvisible --class FLTK 2>/dev/null | head -1");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // let it draw
        return id.empty() ? id : id.substr(0, id.find('\n'));
    }

    // Saves a screenshot of the window; returns the PNG's path.
    std::string screenshot(const std::string& window, const std::string& name) {
        const std::filesystem::path folder = std::filesystem::path(VARNOL_BINARY).parent_path().parent_path() /
                                             "tests" / "screenshots";
        std::filesystem::create_directories(folder);
        const std::string path = (folder / (name + ".png")).string();
        std::filesystem::remove(path);
        shell("import -window " + window + " '" + path + "' 2>/dev/null");
        return path;
    }

    // Dark pixels in the left part of the picture (the fraction of its width given).
    static long darkPixels(const std::string& png, double widthFraction) {
        const std::string count = shell("convert '" + png + "' -crop " + std::to_string(int(widthFraction * 100)) +
                                        "%x100%+0+0 +repage -colorspace Gray -threshold 40% -negate "
                                        "-format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
        return count.empty() ? -1 : std::atol(count.c_str());
    }

    static double spread(const std::string& png) {
        const std::string value = shell("convert '" + png + "' -colorspace Gray -format '%[fx:standard_deviation]' info:");
        return value.empty() ? 0 : std::atof(value.c_str());
    }

    // Closes the window with Escape and returns varnol's exit status.
    int closeAndWait(const std::string& window, pid_t child) {
        shell("xdotool key --window " + window + " Escape 2>/dev/null");
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -2;
    }

    static inline pid_t xvfb_ = -1;
    static inline std::string display_;
    static inline std::filesystem::path home_;
    std::string output_;
};

}  // namespace varnol
