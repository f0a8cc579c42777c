// The real windows: varnol under an X server of the test's own (Xvfb at 24
// bits, started here), looked at through screenshots and closed as a user
// would. The screenshots stay in the build tree (tests/screenshots/).
#include <gtest/gtest.h>

#include "archive/archive_set.h"
#include "windows/real_window_fixture.h"

namespace varnol {

TEST_F(RealWindow, EasyModeShowsTheSampleTreeAndClosesWithStatusZero) {
    // An archive without entries: the tree shows only "data".
    const std::string empty = (home_ / "empty.grf").string();
    {
        ArchiveSet writer;
        ASSERT_TRUE(writer.createArchive(empty.c_str(), 0x200));
        ASSERT_TRUE(writer.finishArchive());
    }
    long baseline = -1;
    {
        const pid_t child = start({"-E", empty});
        const std::string window = waitForWindow();
        ASSERT_FALSE(window.empty()) << readAll(output_);
        baseline = darkPixels(screenshot(window, "easy_mode_empty"), 0.45);
        EXPECT_EQ(closeAndWait(window, child), 0);
    }

    const pid_t child = start({"-E", "examples/sample.grf"});
    const std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << readAll(output_);
    const std::string png = screenshot(window, "easy_mode_sample");
    EXPECT_GT(spread(png), 0.05) << png << " looks blank";
    // Five rows of labels against one: the tree is there. The search field,
    // the preview's text box and its button are in both pictures, so the
    // four more rows are counted beyond the baseline, not as a multiple of it.
    const long dark = darkPixels(png, 0.45);
    EXPECT_GT(dark, baseline + 400) << png << ": " << dark << " dark pixels against " << baseline;
    EXPECT_EQ(closeAndWait(window, child), 0);
    // The sample's 41 entries: a line for every tenth of them.
    std::string progress = "Now initializing...\n";
    for (int percent = 10; percent <= 100; percent += 10) {
        progress += "tree item " + std::to_string(percent) + "% set...\n";
    }
    EXPECT_EQ(readAll(output_), progress);
}

TEST_F(RealWindow, CorrespondenceDialogShowsAndClosesWithStatusZero) {
    const pid_t child = start({"-9"});
    const std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << readAll(output_);
    const std::string png = screenshot(window, "correspondence_dialog");
    EXPECT_GT(spread(png), 0.05) << png << " looks blank";
    EXPECT_GT(darkPixels(png, 1.0), 300) << png;  // captions and frames
    EXPECT_EQ(closeAndWait(window, child), 0);
    EXPECT_EQ(readAll(output_), "");
}

// The same dialog in Japanese and in English: same size, other captions.
TEST_F(RealWindow, TheCorrespondenceDialogSpeaksTheUsersLanguage) {
    std::string pictures[2];
    const char* locales[2] = {"ja_JP.UTF-8", "en_US.UTF-8"};
    for (int i = 0; i < 2; ++i) {
        const pid_t child = start({"-9"}, locales[i]);
        const std::string window = waitForWindow();
        ASSERT_FALSE(window.empty()) << readAll(output_);
        pictures[i] = screenshot(window, std::string("correspondence_dialog_") + locales[i]);
        EXPECT_EQ(closeAndWait(window, child), 0);
    }
    const std::string size[2] = {shell("identify -format '%wx%h' '" + pictures[0] + "'"),
                                 shell("identify -format '%wx%h' '" + pictures[1] + "'")};
    EXPECT_EQ(size[0], size[1]);
    const std::string differing =
        shell("compare -metric AE '" + pictures[0] + "' '" + pictures[1] + "' null: 2>&1");
    EXPECT_GT(std::atol(differing.c_str()), 500) << pictures[0] << " and " << pictures[1] << " look alike";
}

}  // namespace varnol
