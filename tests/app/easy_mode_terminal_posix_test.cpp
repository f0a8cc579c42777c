// Easy mode's console lines go through the console like every other line:
// on a UTF-8 terminal an EUC-KR entry name shows as the extract command
// shows it, not as its raw bytes.
#include <clocale>

#include "app/console.h"
#include "app/easy_mode_console.h"
#include "archive/archive_set.h"
#include "easymode/easy_mode.h"
#include "gui/headless/dialog_headless.h"
#include "terminal_run.h"

namespace varnol {

namespace {

// The tree's progress lines: every tenth of the entries once, to 100%.
std::string treeBuiltLines() {
    std::string lines;
    for (int percent = 10; percent <= 100; percent += 10) lines += "tree item " + std::to_string(percent) + "% set...\n";
    return lines;
}


using cli::CliTest;
using cli::fileEntry;

const std::string kHangulEucKr = "\xB0\xA1";     // one syllable in EUC-KR
const std::string kHangulUtf8 = "\xEA\xB0\x80";  // the same in UTF-8

// The lines Easy mode hands to the console, as a terminal in the current
// locale shows them.
easymode::NoticeSink terminalLines(std::string& lines) {
    easymode::NoticeSink sink;
    sink.context = &lines;
    sink.tell = [](void* context, const easymode::Notice& notice) {
        *static_cast<std::string*>(context) +=
            formatNotice(notice, [](const char* eucKr) { return terminalName(eucKr); });
    };
    return sink;
}

class EasyModeOnATerminal : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (cli::windowsPrograms()) GTEST_SKIP() << "a Windows program meets no Unix terminal";
        dialog::headless::reset();
        previousLocale_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    }
    void TearDown() override {
        if (!previousLocale_.empty()) std::setlocale(LC_ALL, previousLocale_.c_str());
        dialog::headless::reset();
        CliTest::TearDown();
    }
    std::string previousLocale_;
};

TEST_F(EasyModeOnATerminal, ShowsEntryNamesAsTheExtractCommandDoes) {
    const std::string name = "data\\" + kHangulEucKr + ".txt";
    const std::string path = archive("names.grf", {fileEntry(name, "k")});

    // The extract command's line for the entry, on a UTF-8 terminal.
    const cli::TerminalRun extracted = cli::runWithTerminal(work_, {"-m", kHangulUtf8, "-o", ".", path}, true,
                                                            "C.UTF-8");
    ASSERT_EQ(extracted.status, 0);
    const std::vector<std::string> screen = cli::screenOf(extracted.terminal);
    ASSERT_FALSE(screen.empty());
    const std::string prefix = "Now extract ";
    ASSERT_EQ(screen[0].rfind(prefix, 0), 0u) << extracted.terminal;
    const std::string shownByExtract = screen[0].substr(prefix.size());
    EXPECT_EQ(shownByExtract, "data\\" + kHangulUtf8 + ".txt");

    // Easy mode extracting the same entry.
    ArchiveSet archives;
    ASSERT_EQ(archives.openArchive(path.c_str()), OpenResult::opened);
    cli::makeDirectories(work_ + "/easy");
    dialog::headless::answerChooser(work_ + "/easy");
    dialog::headless::queueScript([](dialog::Window& window) {
        const std::vector<dialog::TreeItem> top = dialog::headless::treeChildren(window, 1044, dialog::kNoTreeItem);
        ASSERT_EQ(top.size(), 1u);
        const std::vector<dialog::TreeItem> files = dialog::headless::treeChildren(window, 1044, top[0]);
        ASSERT_EQ(files.size(), 1u);
        dialog::headless::selectTreeItem(window, 1044, files[0]);
        dialog::headless::click(window, 1039);  // extract the selection
    });
    std::string lines;
    EXPECT_EQ(easymode::runEasyMode(archives, {}, terminalLines(lines)), easymode::kEnd);
    EXPECT_EQ(lines, "Now initializing...\n" + treeBuiltLines() + "Now Extract " + shownByExtract + "\n");
    EXPECT_EQ(cli::readFile(work_ + "/easy/" + kHangulUtf8 + ".txt"), std::optional<std::string>("k"));
}

TEST_F(EasyModeOnATerminal, RefusalsNameTheEntryAsTheTerminalShowsIt) {
    // A folder label that climbs out of the chosen folder is refused by its entry name.
    const std::string path = archive("names.grf", {fileEntry("data\\" + kHangulEucKr + "\\..\\x.txt", "x")});
    ArchiveSet archives;
    ASSERT_EQ(archives.openArchive(path.c_str()), OpenResult::opened);
    dialog::headless::answerChooser(work_);
    dialog::headless::queueScript([](dialog::Window& window) {
        const std::vector<dialog::TreeItem> top = dialog::headless::treeChildren(window, 1044, dialog::kNoTreeItem);
        ASSERT_EQ(top.size(), 1u);
        const std::vector<dialog::TreeItem> folders = dialog::headless::treeChildren(window, 1044, top[0]);
        ASSERT_EQ(folders.size(), 1u);
        const std::vector<dialog::TreeItem> below = dialog::headless::treeChildren(window, 1044, folders[0]);
        ASSERT_EQ(below.size(), 1u);
        dialog::headless::selectTreeItem(window, 1044, below[0]);
        dialog::headless::click(window, 1039);
    });
    std::string lines;
    easymode::runEasyMode(archives, {}, terminalLines(lines));
    const std::string entry = "data\\" + kHangulUtf8 + "\\..";
    EXPECT_EQ(lines, "Now initializing...\n" + treeBuiltLines() + entry +
                         " is not extracted: \"..\" is not a name inside the chosen folder.\n");
}

}  // namespace

}  // namespace varnol
