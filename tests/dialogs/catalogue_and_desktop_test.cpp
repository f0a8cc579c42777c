// The message catalogue built from resources/locale (keys kept as EUC-KR
// bytes, read by the catalogue reader), and the desktop opener started
// without a shell.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "dialog_fixture.h"
#include "platform/desktop_open.h"

namespace varnol {

using namespace dialogtest;

// Checks catalogue look-ups by EUC-KR key, and that a file name reaches xdg-open as one argument.
// The catalogue in use is state of the whole process, so a test sets it up before its look-ups,
// and the one that switches catalogues ends by going back to the built one. The opener tests
// change PATH instead: a fake xdg-open found there records its arguments in a file, which the test
// waits for and compares.
TEST(Catalogue, SampleNamesHaveJapaneseTextsUnderTheirEucKrKeys) {
    useBuiltCatalogue();
    const std::pair<const char*, const char*> cases[] = {
        {"텍스트", "テキスト"}, {"안녕하세요", "こんにちは"}, {"목록", "一覧"},
        {"스프라이트", "スプライト"}, {"몬스터", "モンスター"}, {"설명", "説明"},
    };
    for (const auto& [korean, japanese] : cases) {
        const std::string key = eucKr(korean);
        bool found = false;
        EXPECT_STREQ(catalogue::lookup(key.c_str(), &found), japanese) << korean;
        EXPECT_TRUE(found) << korean;
    }
}

TEST(Catalogue, AKeyWithoutATextComesBackItself) {
    useBuiltCatalogue();
    for (const std::string& key : {eucKr("나무"), std::string("PCActName999"), std::string()}) {
        // It starts as the opposite of what is expected, so a lookup that left the flag alone
        // would fail the test.
        bool found = true;
        // Both sides are plain char pointers, so EXPECT_EQ compares addresses: the caller's own
        // pointer has to come back, not a copy of the text.
        EXPECT_EQ(catalogue::lookup(key.c_str(), &found), key.c_str());
        EXPECT_FALSE(found) << key;
    }
    // The UTF-8 form of a key is not the key.
    bool found = true;
    catalogue::lookup("텍스트", &found);
    EXPECT_FALSE(found);
}

// A catalogue in ./share/locale is read; with TEXTDOMAINDIR set no folder is
// looked for, that one included.
class CatalogueLocation : public DialogTest {};

TEST_F(CatalogueLocation, TheCurrentFolderIsReadUnlessTextdomaindirIsSet) {
    const std::string built = std::filesystem::path(VARNOL_BINARY).parent_path().string() +
                              "/share/locale/ja/LC_MESSAGES/lorvane.l.mo";
    std::filesystem::create_directories(file("share/locale/ja/LC_MESSAGES"));
    std::filesystem::copy_file(built, file("share/locale/ja/LC_MESSAGES/lorvane.l.mo"));
    const std::string key = eucKr("텍스트");
    bool found = false;
    catalogue::setUp(nullptr);
    catalogue::useLanguage(catalogue::Language::japanese);
    EXPECT_STREQ(catalogue::lookup(key.c_str(), &found), "テキスト");
    EXPECT_TRUE(found);

    // This names the very folder that was just read with success, so the miss below comes from the
    // variable and not from a missing file.
    setenv("TEXTDOMAINDIR", file("share/locale").c_str(), 1);
    catalogue::setUp(nullptr);
    catalogue::useLanguage(catalogue::Language::japanese);
    catalogue::lookup(key.c_str(), &found);
    // The environment belongs to the process, and the variable would otherwise still be set for
    // the set-ups that follow.
    unsetenv("TEXTDOMAINDIR");
    EXPECT_FALSE(found);
    useBuiltCatalogue();
}

namespace {

class DesktopOpen : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        std::filesystem::create_directory(file("bin"));
        savedPath_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        DialogTest::TearDown();
    }
    // An opener that writes its argument count and arguments, one per line.
    void fakeOpener() {
        // The script writes to opened.part and renames it when complete. waitForOpened() looks
        // only for the final name, so it can't read a half-written list.
        const std::string script = file("bin/xdg-open");
        writeFileBytes(script, bytesOf("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" +
                                       file("opened.part") + "\"\nmv \"" + file("opened.part") + "\" \"" +
                                       file("opened") + "\"\n"));
        chmod(script.c_str(), 0755);
        // The fake's folder goes first so that it is found before an installed xdg-open; the old
        // PATH stays behind it because the script itself needs mv.
        setenv("PATH", (file("bin") + ":" + savedPath_).c_str(), 1);
    }
    // The opener is a process of its own, so its file may appear late. The wait is at most 500
    // rounds of 10 ms, about 5 seconds, and then gives a text that matches no expected result.
    std::string waitForOpened() {
        for (int i = 0; i < 500 && !std::filesystem::exists(file("opened")); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::filesystem::exists(file("opened")) ? readText(file("opened")) : "<not opened>";
    }
    std::string savedPath_;
};

}  // namespace

TEST_F(DesktopOpen, TheOpenerGetsOneAbsoluteArgumentWithoutAShell) {
    fakeOpener();
    const std::string name = "-x $(touch pwned); a b.txt";
    writeFileBytes(file(name), bytesOf("x"));
    ASSERT_TRUE(platform::openWithDesktopApplication(name).opened());
    EXPECT_EQ(waitForOpened(), "1\n" + file(name) + "\n");
    EXPECT_FALSE(std::filesystem::exists(file("pwned")));
}

TEST_F(DesktopOpen, AMissingOpenerIsReported) {
    setenv("PATH", file("bin").c_str(), 1);  // holds no opener
    const platform::DesktopOpenResult result = platform::openWithDesktopApplication(file("x.txt"));
    EXPECT_EQ(result.failure, platform::DesktopOpenFailure::notStarted);
    EXPECT_EQ(result.values, (std::vector<std::string>{"xdg-open", "No such file or directory"}));
}

// An opener that has not ended when the wait is over is taken for one at
// work (one that runs the application itself); it is not waited for longer.
TEST_F(DesktopOpen, AnOpenerStillAtWorkCountsAsOpened) {
    const std::string script = file("bin/xdg-open");
    writeFileBytes(script, bytesOf("#!/bin/sh\nsleep 10\n"));
    chmod(script.c_str(), 0755);
    setenv("PATH", (file("bin") + ":" + savedPath_).c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::openWithDesktopApplication(file("x.txt")).opened());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
}

}  // namespace varnol
