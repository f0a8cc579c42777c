// The Win32 dialogs of varnol.exe under Wine: Easy mode's tree, the
// character viewer's picture with the sample character, dialog 101 building
// update.gpf from its fields, and closing each with status 0.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/archive_set.h"
#include "wine/wine_window_fixture.h"

namespace varnol {

namespace {

using winetest::ScreenRect;

constexpr int kClose = 8;
constexpr int kTree = 1044;
constexpr int kView = 1049;
constexpr int kMessageText = 0xFFFF;  // the text of the system's message box
constexpr int kPicture = 1008;
constexpr int kBody = 1011;
constexpr int kMotion = 1012;
constexpr int kListField = 1007;
constexpr int kTaioField = 1003;
constexpr int kResultField = 1010;
constexpr int kVersion2 = 1002;
constexpr int kBuild = 1006;

// Dark pixels: the tree's labels, lines and buttons.
constexpr char kDark[] = "r < 0.4 && g < 0.4 && b < 0.4";
// The sample traveller's blue tunic.
constexpr char kTunic[] = "b > 0.5 && r < 0.35 && g < 0.5";

TEST_F(WineWindow, EasyModeShowsTheSampleTreeAndClosesWithStatusZero) {
    // An archive without entries: the tree shows only "data".
    const std::string empty = (home_ / "empty.grf").string();
    {
        ArchiveSet writer;
        ASSERT_TRUE(writer.createArchive(empty.c_str(), 0x200));
        ASSERT_TRUE(writer.finishArchive());
    }
    ScreenRect tree;
    ScreenRect dialogRect;
    long baseline = -1;
    {
        const pid_t child = start({"-E", "empty.grf"}, home_.string());
        ASSERT_TRUE(waitForControl(kTree, tree)) << readAll(output_);
        baseline = countPixels(screenshot(kTree, "easy_mode_empty", dialogRect), dialogRect, tree, kDark);
        click(kClose);
        EXPECT_EQ(waitForExit(child), 0);
    }

    const pid_t child = start({"-E", "examples\\sample.grf"}, VARNOL_SOURCE_DIR);
    ASSERT_TRUE(waitForControl(kTree, tree)) << readAll(output_);
    const std::string png = screenshot(kTree, "easy_mode_sample", dialogRect);
    // Six rows of labels against one: the tree is there.
    const long dark = countPixels(png, dialogRect, tree, kDark);
    EXPECT_GT(dark, baseline * 3 + 100) << png << ": " << dark << " dark pixels against " << baseline;

    // "見る、聞く" on the root folder: the system's message box, in Japanese.
    shell("xdotool mousemove " + std::to_string(tree.left + 30) + " " + std::to_string(tree.top + 12) +
          " click 1 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    click(kView);
    ScreenRect message;
    ASSERT_TRUE(waitForControl(kMessageText, message, 20));
    EXPECT_EQ(drive("text " + std::to_string(kMessageText)),
              "ツリーから対象ファイルを選んでください。\r\n(ディレクトリはダメ)");
    screenshot(kMessageText, "easy_mode_message", dialogRect);
    EXPECT_TRUE(dismissMessageBox(kMessageText, kClose)) << "the message box stays";

    click(kClose);  // "終了"
    EXPECT_EQ(waitForExit(child), 0);
    // The sample's entries: a line for every tenth of them, with the
    // console's line ends.
    std::string progress = "Now initializing...\r\n";
    for (int percent = 10; percent <= 100; percent += 10) {
        progress += "tree item " + std::to_string(percent) + "% set...\r\n";
    }
    EXPECT_EQ(readAll(output_), progress);
}

TEST_F(WineWindow, ViewerDrawsTheSampleCharacterInThePictureAndClosesWithStatusZero) {
    const pid_t child = start({"-C", "examples/sample.grf"}, VARNOL_SOURCE_DIR);
    ScreenRect picture;
    ASSERT_TRUE(waitForControl(kPicture, picture)) << readAll(output_);
    EXPECT_EQ(picture.width(), 300);
    EXPECT_EQ(picture.height(), 300);
    // The body list holds the sample's job under the catalogue's name.
    EXPECT_EQ(drive("item " + std::to_string(kBody) + " 0"), "旅人");
    // The traveller's tunic, 16 to 36 pixels above its feet, which stand on
    // the world point (150, 50), 250 pixels down the picture.
    const ScreenRect tunic{picture.left + 140, picture.top + 216, picture.left + 160, picture.top + 234};
    ScreenRect dialogRect;
    // The first body of the list is drawn from the start. It reaches the
    // picture when Wine gets to it: the 32-bit programs run under an
    // emulator here, so the picture is looked at until it shows the
    // character (at most ten seconds).
    const auto lookUntilTheTunicShows = [&](const char* name) {
        std::string shot;
        for (int look = 0; look < 20; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            shot = screenshot(kPicture, name, dialogRect);
            if (countPixels(shot, dialogRect, tunic, kTunic) > 150) break;
        }
        return shot;
    };
    const std::string opened = lookUntilTheTunicShows("viewer_opened");
    EXPECT_GT(countPixels(opened, dialogRect, tunic, kTunic), 150) << opened;

    click(kBody, true);  // opens the body list on "旅人"
    key("Return");       // and picks it again: the same character
    const std::string picked = lookUntilTheTunicShows("viewer_sample_character");
    EXPECT_GT(countPixels(picked, dialogRect, tunic, kTunic), 150) << picked;
    // Nothing of it far to the sides or above its head.
    const ScreenRect left{picture.left, picture.top, picture.left + 100, picture.bottom};
    const ScreenRect right{picture.left + 200, picture.top, picture.right, picture.bottom};
    const ScreenRect above{picture.left + 100, picture.top, picture.left + 200, picture.top + 120};
    for (const ScreenRect& area : {left, right, above}) {
        EXPECT_EQ(countPixels(picked, dialogRect, area, kTunic), 0) << picked;
    }
    EXPECT_EQ(drive("item " + std::to_string(kMotion) + " 0"), "立ち");

    click(kClose);  // "見飽きたら押す"
    EXPECT_EQ(waitForExit(child), 0);
    EXPECT_EQ(readAll(output_), "");
}

TEST_F(WineWindow, CorrespondenceDialogBuildsUpdateGpfFromItsFieldsAndClosesWithStatusZero) {
    const std::filesystem::path work = home_ / "correspondence";
    std::filesystem::create_directories(work);
    // An entry name in EUC-KR (data\한.txt) travels as its bytes.
    const std::string korean = "data\\\xc7\xd1.txt";
    std::ofstream(work / "list.txt", std::ios::binary) << "1\tdata\\a.txt\n2\t" << korean << "\n3\tdata\\c.txt\n";
    std::ofstream(work / "taio.txt", std::ios::binary) << "2\tb-local.txt\r\n1\ta-local.txt\r\n";
    std::ofstream(work / "a-local.txt", std::ios::binary) << "first";
    std::ofstream(work / "b-local.txt", std::ios::binary) << "second";

    const pid_t child = start({"-9"}, work.string());
    ScreenRect field;
    ASSERT_TRUE(waitForControl(kListField, field)) << readAll(output_);
    click(kListField);
    type("list.txt");
    click(kTaioField);
    type("taio.txt");
    click(kVersion2);
    click(kBuild);  // "update.gpf作成"

    const std::string patchPath = (work / "update.gpf").string();
    ArchiveSet patch;
    for (int i = 0; i < 40 && patch.entryCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (std::filesystem::exists(patchPath)) patch.openArchive(patchPath.c_str());
    }
    ASSERT_EQ(patch.entryCount(), 2);
    EXPECT_EQ(patch.archiveVersion(0), 0x200);
    for (const auto& [name, contents] : {std::pair<std::string, std::string>{"data\\a.txt", "first"},
                                         std::pair<std::string, std::string>{korean, "second"}}) {
        ASSERT_TRUE(patch.readEntry(name.c_str())) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(patch.entryData()), patch.entryDataLength()), contents);
    }
    // The pairs in the result field; the Korean name shown as the local
    // code page reads its bytes.
    const std::string result = drive("text " + std::to_string(kResultField));
    EXPECT_EQ(result.rfind("a-local.txt\r\n -> data\\a.txt\r\nb-local.txt\r\n -> data\\", 0), 0u) << result;
    ScreenRect dialogRect;
    screenshot(kResultField, "correspondence_built", dialogRect);

    click(kClose);  // "終了"
    EXPECT_EQ(waitForExit(child), 0);
    EXPECT_EQ(readAll(output_), "");
}

}  // namespace

// The same dialogs for a user whose interface language is not Japanese:
// English captions, names and messages, and screenshots of each.
TEST_F(WineWindow, TheDialogsSpeakEnglishToOtherUsers) {
    ScreenRect tree;
    ScreenRect dialogRect;
    pid_t child = start({"-E", "examples\\sample.grf"}, VARNOL_SOURCE_DIR, "C.UTF-8");
    ASSERT_TRUE(waitForControl(kTree, tree)) << readAll(output_);
    EXPECT_EQ(drive("text " + std::to_string(kClose)), "Exit");
    EXPECT_EQ(drive("text " + std::to_string(kView)), "Open");
    screenshot(kTree, "easy_mode_english", dialogRect);
    shell("xdotool mousemove " + std::to_string(tree.left + 30) + " " + std::to_string(tree.top + 12) +
          " click 1 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    click(kView);
    ScreenRect message;
    ASSERT_TRUE(waitForControl(kMessageText, message, 20));
    EXPECT_EQ(drive("text " + std::to_string(kMessageText)), "Choose a file in the tree.\r\n(not a folder)");
    screenshot(kMessageText, "easy_mode_message_english", dialogRect);
    ASSERT_TRUE(dismissMessageBox(kMessageText, kClose)) << "the message box stays";
    click(kClose);
    EXPECT_EQ(waitForExit(child), 0);

    child = start({"-C", "examples/sample.grf"}, VARNOL_SOURCE_DIR, "C.UTF-8");
    ScreenRect picture;
    ASSERT_TRUE(waitForControl(kPicture, picture)) << readAll(output_);
    EXPECT_EQ(drive("item " + std::to_string(kBody) + " 0"), "Wanderer");
    EXPECT_EQ(drive("text " + std::to_string(kClose)), "Close");
    screenshot(kPicture, "viewer_english", dialogRect);
    click(kClose);
    EXPECT_EQ(waitForExit(child), 0);

    child = start({"-9"}, home_.string(), "C.UTF-8");
    ScreenRect field;
    ASSERT_TRUE(waitForControl(kListField, field)) << readAll(output_);
    EXPECT_EQ(drive("text " + std::to_string(kBuild)), "Make update.gpf");
    screenshot(kListField, "correspondence_english", dialogRect);
    click(kClose);
    EXPECT_EQ(waitForExit(child), 0);
}

}  // namespace varnol
