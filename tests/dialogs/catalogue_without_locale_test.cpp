// The catalogue's Japanese names on a system without any Japanese locale:
// this test program runs itself again with LOCPATH pointing to an empty
// folder and LANG / LC_ALL naming a Japanese locale that cannot be had, and
// there the windows still speak Japanese, and Easy mode's tree and the
// viewer's lists show the names of the built catalogue.
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/commands.h"
#include "app/console.h"
#include "app/easy_mode_console.h"
#include "dialog_fixture.h"
#include "easymode/easy_mode.h"
#include "viewer/viewer_dialog.h"

extern char** environ;

namespace varnol {

using namespace dialogtest;
using dialog::Window;
namespace headless = dialog::headless;

namespace {

constexpr char kInnerRun[] = "VARNOL_TEST_WITHOUT_JAPANESE_LOCALE";
constexpr int kTree = 1044;

std::vector<std::string> comboItems(Window& window, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < dialog::comboCount(window, id); ++i) items.push_back(dialog::comboItemText(window, id, i));
    return items;
}

// Runs the current test again in a new process of this program, without the
// locale settings of this one and with environment added; its output goes to
// output. Returns its exit status (-1 when it could not run).
int runThisTestAgain(const std::vector<std::string>& environment, const std::string& output) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('='));
        if (name == "LANG" || name == "LANGUAGE" || name == "LOCPATH" || name.rfind("LC_", 0) == 0) continue;
        if (name == "LSAN_OPTIONS") continue;
        variables.push_back(text);
    }
    // The C library keeps a few bytes of every locale look-up that fails
    // under LOCPATH; the leak checker of the sanitizer build is told so.
    std::string leaks = "LSAN_OPTIONS=";
    if (const char* options = std::getenv("LSAN_OPTIONS")) leaks += std::string(options) + ":";
    variables.push_back(leaks + "suppressions=" VARNOL_SOURCE_DIR "/tests/dialogs/locale_leaks.supp");
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::vector<char*> argv = {program.data(), const_cast<char*>(filter.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

class CatalogueWithoutJapaneseLocale : public DialogTest {};

TEST_F(CatalogueWithoutJapaneseLocale, EasyModeAndTheViewerShowTheJapaneseNames) {
    if (std::getenv(kInnerRun) == nullptr) {
        std::filesystem::create_directory(file("no-locales"));
        const int status = runThisTestAgain(
            {"LOCPATH=" + file("no-locales"), "LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8", std::string(kInnerRun) + "=1"},
            file("run.txt"));
        EXPECT_EQ(status, 0) << readText(file("run.txt"));
        EXPECT_NE(readText(file("run.txt")).find("[  PASSED  ] 1 test."), std::string::npos)
            << readText(file("run.txt"));
        return;
    }
    // As varnol sets it up: the locale from LANG, which cannot be set here
    // (the C locale stays), then the catalogue. No Japanese locale can be had
    // at all, and still the windows speak Japanese.
    EXPECT_EQ(setlocale(LC_ALL, std::getenv("LANG")), nullptr);
    const std::string here = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(std::filesystem::path(VARNOL_BINARY).parent_path().c_str()), 0);
    catalogue::setUp(nullptr);
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(catalogue::currentLanguage(), catalogue::Language::japanese);
    for (const char* name : {"ja_JP.UTF-8", "ja_JP.utf8", "ja_JP.eucJP", "ja_JP"}) {
        const locale_t japanese = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        if (japanese != static_cast<locale_t>(0)) freelocale(japanese);
        ASSERT_EQ(japanese, static_cast<locale_t>(0)) << name << " is still available";
    }

    ArchiveSet archives;
    archives.openArchive(VARNOL_SOURCE_DIR "/examples/sample.grf");
    ASSERT_GT(archives.entryCount(), 0);

    std::string tree;
    headless::queueScript([&tree](Window& w) { tree = treePicture(w, kTree); });
    testing::internal::CaptureStdout();
    easymode::runEasyMode(archives, {}, easyModeConsole());
    testing::internal::GetCapturedStdout();
    for (const char* name : {"テキスト", "一覧.txt", "スプライト", "モンスター"}) {
        EXPECT_NE(tree.find(name), std::string::npos) << name << " not in\n" << tree;
    }
    EXPECT_EQ(tree.find("텍스트"), std::string::npos) << tree;

    using namespace viewer_controls;
    std::vector<std::string> bodies;
    std::vector<std::string> monsters;
    std::vector<std::string> motions;
    headless::queueScript([&](Window& w) {
        bodies = comboItems(w, kBody);
        headless::click(w, kKindMob);
        monsters = comboItems(w, kBody);
        headless::selectComboItem(w, kBody, 0);
        motions = comboItems(w, kMotion);
        headless::click(w, kClose);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(runViewerCommand(archives), kViewerClosed);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bodies, std::vector<std::string>{"旅人"});
    EXPECT_EQ(monsters, (std::vector<std::string>{"ちびまる", "ちびまる（星）"}));
    ASSERT_FALSE(motions.empty());
    EXPECT_EQ(motions[0], "待機");
}

}  // namespace varnol
