// The character viewer in a real window: the sample's player character
// picked as a user picks it, seen in a screenshot where it should stand, the
// hand-over to Easy mode and back, and closing with status 0.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/dialog_template.h"
#include "support/dialog_lookup.h"
#include "windows/real_window_fixture.h"

namespace varnol {

namespace {

class ViewerWindow : public RealWindow {
protected:
    struct Size {
        int width = 0;
        int height = 0;
    };

    static Size windowSize(const std::string& window) {
        const std::string geometry = shell("xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
        Size size;
        std::istringstream lines(geometry);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("WIDTH=", 0) == 0) size.width = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) size.height = std::atoi(line.c_str() + 7);
        }
        return size;
    }

    // The window's pixels per dialog unit, from its size and its template's.
    struct Scale {
        double x;
        double y;
    };
    static Scale scaleOf(const std::string& window, int templateId) {
        const dialog::DialogTemplate& source = *dialog::findDialogTemplate(templateId);
        const Size size = windowSize(window);
        return {static_cast<double>(size.width) / source.width, static_cast<double>(size.height) / source.height};
    }

    // Clicks a control of the window's template in the middle of its first
    // line (a closed drop-down list is one line high).
    static void click(const std::string& window, int templateId, int control) {
        const dialog::ControlTemplate* c = dialog::findControl(*dialog::findDialogTemplate(templateId), control);
        ASSERT_NE(c, nullptr);
        const Scale scale = scaleOf(window, templateId);
        const int x = static_cast<int>((c->x + c->width / 2.0) * scale.x);
        const int y = static_cast<int>((c->y + std::min(c->height, 12) / 2.0) * scale.y);
        shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
              " click 1 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }

    // Pixels of the sample traveller's blue tunic in a box of the picture
    // (pixels from the picture's top-left corner).
    static long tunicPixels(const std::string& window, const std::string& png, int left, int top, int width,
                            int height) {
        const dialog::ControlTemplate* picture = dialog::findControl(*dialog::findDialogTemplate(102), 1008);
        const Scale scale = scaleOf(window, 102);
        const int x = static_cast<int>(std::lround(picture->x * scale.x)) + left;
        const int y = static_cast<int>(std::lround(picture->y * scale.y)) + top;
        const std::string count =
            shell("convert '" + png + "' -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                  std::to_string(x) + "+" + std::to_string(y) +
                  " +repage -fx 'b > 0.5 && r < 0.35 && g < 0.5 ? 1 : 0' -format '%[fx:round(mean*w*h)]' info: "
                  "2>/dev/null");
        return count.empty() ? -1 : std::atol(count.c_str());
    }

    // Waits for the window of the other mode after a hand-over.
    std::string waitForNextWindow(const std::string& previous) {
        for (int i = 0; i < 40; ++i) {
            const std::string id = waitForWindow();
            if (!id.empty() && id != previous) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return std::string();
    }
};

constexpr int kViewer = 102;
constexpr int kEasyMode = 103;

TEST_F(ViewerWindow, PickedCharacterStandsInThePictureAndClosingEndsWithStatusZero) {
    const pid_t child = start({"-C", "examples/sample.grf"});
    const std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << readAll(output_);
    // The traveller's tunic: 16 to 36 pixels above its feet, which stand on
    // the world point (150, 50), 250 pixels down the 300-pixel picture.
    // The first body of the list stands there from the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const std::string opened = screenshot(window, "viewer_opened");
    EXPECT_GT(tunicPixels(window, opened, 140, 216, 20, 18), 150) << opened;

    click(window, kViewer, 1011);  // opens the body list on "旅人"
    shell("xdotool key Return 2>/dev/null");  // and picks it again
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const std::string picked = screenshot(window, "viewer_sample_pc");
    EXPECT_GT(tunicPixels(window, picked, 140, 216, 20, 18), 150) << picked;
    // Nothing of it far to the sides or above its head.
    EXPECT_EQ(tunicPixels(window, picked, 0, 0, 100, 300), 0) << picked;
    EXPECT_EQ(tunicPixels(window, picked, 200, 0, 100, 300), 0) << picked;
    EXPECT_EQ(tunicPixels(window, picked, 100, 0, 100, 120), 0) << picked;

    click(window, kViewer, 8);  // the close button
    int status = -1;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readAll(output_), "");
}

TEST_F(ViewerWindow, EasyModeButtonHandsOverAndEasyModeHandsBack) {
    const pid_t child = start({"-C", "examples/sample.grf"});
    const std::string viewer = waitForWindow();
    ASSERT_FALSE(viewer.empty()) << readAll(output_);
    click(viewer, kViewer, 1040);
    const std::string easy = waitForNextWindow(viewer);
    ASSERT_FALSE(easy.empty()) << readAll(output_);
    EXPECT_GT(spread(screenshot(easy, "viewer_to_easy_mode")), 0.05);
    EXPECT_NE(readAll(output_).find("Now initializing...\n"), std::string::npos);

    click(easy, kEasyMode, 1048);  // back to the viewer
    const std::string back = waitForNextWindow(easy);
    ASSERT_FALSE(back.empty()) << readAll(output_);
    EXPECT_GT(spread(screenshot(back, "easy_mode_to_viewer")), 0.05);
    EXPECT_EQ(closeAndWait(back, child), 0);
}

}  // namespace

}  // namespace varnol
