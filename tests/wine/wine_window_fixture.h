// varnol.exe's dialogs in real Win32 windows: Wine draws them on an X server
// of the tests' own (Xvfb at 24 bits), with a Wine prefix and server of their
// own made here (a Wine desktop started without a display would never show
// a window, so these tests do not share the prefix of the other Windows
// tests). A small Windows program of the tests (dialog_driver.exe) tells
// where the dialog's controls are and what they show; the tests click and
// type through the X server as a user would, and take screenshots, which
// stay where VARNOL_TEST_SCREENSHOTS names (the Windows build's
// tests/screenshots/wine_*.png).
//
// The programs come from the environment, as for the command-line tests:
//   VARNOL_TEST_LAUNCHER   the command that runs a Windows program (tools/wine-run)
//   VARNOL_TEST_VARNOL     varnol.exe (the one unpacked from the Windows zip)
//   VARNOL_TEST_DRIVER     dialog_driver.exe
//   VARNOL_TEST_SCREENSHOTS  the folder for the screenshots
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

namespace winetest {

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};

inline std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

// A shell word for a text of the tests' own making.
inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        if (c == '\'') {
            result += "'\\''";
        } else {
            result.push_back(c);
        }
    }
    return result + "'";
}

}  // namespace winetest

class WineWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        launcher_ = winetest::environment("VARNOL_TEST_LAUNCHER");
        varnol_ = winetest::environment("VARNOL_TEST_VARNOL");
        driver_ = winetest::environment("VARNOL_TEST_DRIVER");
        if (launcher_.empty() || varnol_.empty() || driver_.empty()) {
            skipReason_ = "run by the Windows build's tests (VARNOL_TEST_LAUNCHER, VARNOL_TEST_VARNOL, VARNOL_TEST_DRIVER)";
            return;
        }
        home_ = std::filesystem::temp_directory_path() / ("varnol-wine-windows-" + std::to_string(getpid()));
        std::filesystem::create_directories(home_ / "prefix");
        startXvfb();
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        setenv("WINEPREFIX", (home_ / "prefix").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        // One server for all the tests, started with the display in place.
        shell("wineserver -p >/dev/null 2>&1");
        shell(winetest::quoted(launcher_) + " wineboot --init >/dev/null 2>&1");
        // Wine's boot can leave a second service manager behind, which makes
        // every program wait some ten seconds as it starts and as it ends: a
        // fresh server starts the services once, on the finished prefix.
        shell("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; wineserver -p >/dev/null 2>&1");
        // The system's own texts (message boxes, captions) are in its UI
        // font, which finds Japanese through font linking, as on Windows;
        // here the linked font is the Japanese one installed on this machine.
        shell(winetest::quoted(launcher_) +
              " reg add 'HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink'"
              " /v Tahoma /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f >/dev/null 2>&1");
    }

    static void TearDownTestSuite() {
        if (!home_.empty()) {
            shell("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
            xvfb_ = -1;
        }
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    static void startXvfb() {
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
    }

    // Starts varnol.exe with args in directory; its standard output goes to
    // output_. Wine takes the user's interface language from LC_MESSAGES:
    // Japanese (the windows' own language) unless the test names another.
    pid_t start(const std::vector<std::string>& args, const std::string& directory,
                const char* messagesLocale = "ja_JP.UTF-8") {
        output_ = (home_ / "varnol.out").string();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(directory.c_str()) != 0) _exit(120);
            if (freopen(output_.c_str(), "w", stdout) == nullptr) _exit(121);
            if (freopen("/dev/null", "w", stderr) == nullptr) _exit(122);
            unsetenv("LC_ALL");
            setenv("LC_MESSAGES", messagesLocale, 1);
            std::vector<char*> argv{const_cast<char*>(launcher_.c_str()), const_cast<char*>(varnol_.c_str())};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(launcher_.c_str(), argv.data());
            _exit(127);
        }
        return child;
    }

    // What the driver answers (its standard output), for a command of its own.
    static std::string drive(const std::string& command) {
        return shell(winetest::quoted(launcher_) + " " + winetest::quoted(driver_) + " " + command + " 2>/dev/null");
    }

    static bool parseRect(const std::string& text, winetest::ScreenRect& rect) {
        std::istringstream numbers(text);
        return static_cast<bool>(numbers >> rect.left >> rect.top >> rect.right >> rect.bottom) &&
               rect.right > rect.left && rect.bottom > rect.top;
    }

    // The control's rectangle on the screen once its dialog shows; false when
    // no dialog with that control comes within the time.
    static bool waitForControl(int id, winetest::ScreenRect& rect, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (parseRect(drive("rect " + std::to_string(id)), rect)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));  // let it draw
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    static winetest::ScreenRect controlRect(int id) {
        winetest::ScreenRect rect;
        EXPECT_TRUE(parseRect(drive("rect " + std::to_string(id)), rect)) << "no control " << id;
        return rect;
    }

    // Clicks a control: in the middle, or for a drop-down list in the middle
    // of its closed box.
    static void click(int id, bool dropDownList = false) {
        const winetest::ScreenRect rect = controlRect(id);
        const int y = dropDownList ? rect.top + 10 : rect.centreY();
        shell("xdotool mousemove " + std::to_string(rect.centreX()) + " " + std::to_string(y) +
              " click 1 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }

    static void type(const std::string& text) {
        shell("xdotool type --delay 40 " + winetest::quoted(text) + " 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    static void key(const std::string& name) {
        shell("xdotool key " + name + " 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }

    // Answers the message box showing control messageText with Return, again
    // every two seconds while it stays (on a loaded machine a key pressed as
    // the box takes the focus can be lost); false when it never goes, or
    // when the control closeId of the dialog below never comes back.
    static bool dismissMessageBox(int messageText, int closeId) {
        winetest::ScreenRect rect;
        for (int attempt = 0; attempt < 10; ++attempt) {
            key("Return");
            for (int i = 0; i < 8 && parseRect(drive("rect " + std::to_string(messageText)), rect); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            if (!parseRect(drive("rect " + std::to_string(messageText)), rect)) {
                return waitForControl(closeId, rect, 20);
            }
        }
        return false;
    }

    // A screenshot of the dialog that holds control id; returns the PNG's
    // path and the dialog's place on the screen.
    std::string screenshot(int id, const std::string& name, winetest::ScreenRect& dialogRect) {
        EXPECT_TRUE(parseRect(drive("dialog " + std::to_string(id)), dialogRect));
        std::filesystem::path folder = winetest::environment("VARNOL_TEST_SCREENSHOTS");
        if (folder.empty()) folder = home_ / "screenshots";
        std::filesystem::create_directories(folder);
        const std::string path = (folder / ("wine_" + name + ".png")).string();
        std::filesystem::remove(path);
        // The whole screen, cut to the dialog: pictures drawn in windows of
        // their own over the dialog are part of what the user sees.
        shell("import -window root -crop " + std::to_string(dialogRect.width()) + "x" +
              std::to_string(dialogRect.height()) + "+" + std::to_string(dialogRect.left) + "+" +
              std::to_string(dialogRect.top) + " +repage '" + path + "' 2>/dev/null");
        return path;
    }

    // Pixels of png (taken of the dialog at dialogRect) inside the screen
    // rectangle area for which the ImageMagick expression test is 1.
    static long countPixels(const std::string& png, const winetest::ScreenRect& dialogRect,
                            const winetest::ScreenRect& area, const std::string& test) {
        const std::string count = shell(
            "convert '" + png + "' -crop " + std::to_string(area.width()) + "x" + std::to_string(area.height()) +
            "+" + std::to_string(area.left - dialogRect.left) + "+" + std::to_string(area.top - dialogRect.top) +
            " +repage -fx '" + test + " ? 1 : 0' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
        return count.empty() ? -1 : std::atol(count.c_str());
    }

    // varnol's exit status once it ends, or -2 when it does not end in time.
    static int waitForExit(pid_t child, int seconds = 30) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -2;
    }

    static inline std::string launcher_;
    static inline std::string varnol_;
    static inline std::string driver_;
    static inline std::string skipReason_;
    static inline pid_t xvfb_ = -1;
    static inline std::string display_;
    static inline std::filesystem::path home_;
    std::string output_;
};

}  // namespace varnol
