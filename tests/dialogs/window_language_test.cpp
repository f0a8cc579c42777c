// The windows in the user's language: the Japanese templates byte for byte
// for a Japanese user, English from the catalogue for everyone else, and
// the user's own catalogue over the bundled one.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/commands.h"
#include "app/easy_mode_console.h"
#include "dialog_fixture.h"
#include "easymode/easy_mode.h"
#include "names/window_texts.h"
#include "support/dialog_lookup.h"
#include "viewer/viewer_dialog.h"

namespace varnol {

using namespace dialogtest;
using catalogue::Language;
using dialog::Window;
namespace headless = dialog::headless;

namespace {

// Drives the program's windows without a screen and checks that their texts follow the chosen
// language. The first four tests pick it with useBuiltCatalogue, and the lookups, localized
// dialogs and windows after that call depend on it. To see inside a running window a test queues a
// script first and then runs the command that opens the window; the script fills variables of the
// test by reference, and these are compared once the command has returned. The last test opens no
// window: it changes environment variables to check where the user's catalogue is looked for.
constexpr int kTree = 1044;
constexpr int kDialogIds[] = {101, 102, 103};

// The lines of a caption ("\r" breaks them).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The result is never empty: a text without "\r" is one line, and an empty text is one empty
    // line. For "a\rb" the first round finds 1 and takes "a", then start is 2 and the second round
    // takes "b".
    for (;;) {
        const size_t end = text.find('\r', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

bool ascii(const std::string& text) {
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte of 0x80 or more would be negative and
        // pass as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Kana, kanji and full-width forms take three UTF-8 bytes led by E3 to E9 or EF.
bool hasJapanese(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // UTF-8 continuation bytes run from 80 to BF, so only lead bytes can match here. Hangul
        // syllables begin with EA to ED and are not counted as Japanese.
        if ((byte >= 0xE3 && byte <= 0xE9) || byte == 0xEF) return true;
    }
    return false;
}

// Every text of a template, its caption first.
std::vector<std::string> textsOf(const dialog::DialogTemplate& dialog) {
    // The texts become std::string, so comparing two of these lists compares bytes and not
    // pointers.
    std::vector<std::string> texts{dialog.caption};
    for (const dialog::ControlTemplate& control : dialog.controls) texts.push_back(control.text);
    return texts;
}

std::vector<std::string> comboItems(Window& window, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < dialog::comboCount(window, id); ++i) items.push_back(dialog::comboItemText(window, id, i));
    return items;
}

// Adds two helpers to the dialog fixture: one puts a catalogue where the user's own is looked for,
// the other runs easy mode once and brings back what it showed.
class WindowLanguage : public DialogTest {
protected:
    // A catalogue of the user's, compiled from PO text with msgfmt as the
    // README tells users to.
    void writeUserCatalogue(const std::string& language, const std::string& po) {
        // This is the folder the lookup uses while XDG_DATA_HOME is the fixture's "user-data", the
        // value the last test sets again at its end.
        const std::string folder = file("user-data/varnol/" + language);
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of this statement, so msgfmt finds the
        // whole file. The entry with the empty msgid is the PO header, which declares the charset
        // of the texts after it.
        std::ofstream(file("user.po"), std::ios::binary)
            << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" << po;
        const std::string command =
            std::string(VARNOL_MSGFMT) + " -o '" + folder + "/lorvane.l.mo' '" + file("user.po") + "'";
        // A fatal assertion needs a function that returns void. It leaves only this helper, not
        // the test that called it.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Runs easy mode on the archives and returns the picture of its tree. A caller that passes
    // messages also gets the refused patch of the "data" folder played and the message texts
    // appended; the vector is not cleared first.
    std::string treeOf(ArchiveSet& archives, std::vector<std::string>* messages = nullptr,
                       std::string* caption = nullptr) {
        std::string tree;
        // Queued before runEasyMode, since the script runs inside the window which that call
        // opens. Its references stay valid because the call returns before this function does.
        headless::queueScript([&](Window& w) {
            tree = treePicture(w, kTree);
            if (caption != nullptr) *caption = headless::shownTemplate(w).caption;
            if (messages != nullptr) {
                headless::selectTreeItem(w, kTree, itemAt(w, kTree, {"data"}));
                headless::click(w, 1046);  // a patch of a folder: refused
            }
        });
        // Swallows what easy mode prints, so it does not mix with the test's own output.
        testing::internal::CaptureStdout();
        easymode::runEasyMode(archives, {}, easyModeConsole());
        testing::internal::GetCapturedStdout();
        if (messages != nullptr) {
            for (const auto& shown : headless::shownMessages()) messages->push_back(shown.text);
        }
        return tree;
    }
};

}  // namespace

// Checks first that the catalogue knows each line, then that the finished dialog has no Japanese
// left and keeps its layout.
TEST_F(WindowLanguage, EveryJapaneseTextOfTheTemplatesHasItsEnglish) {
    useBuiltCatalogue(Language::english);
    for (const int id : kDialogIds) {
        for (const std::string& text : textsOf(*dialog::findDialogTemplate(id))) {
            // The catalogue is asked line by line, so a two-line text such as that of control 1046
            // takes two lookups.
            for (const std::string& line : linesOf(text)) {
                // Lines already in ASCII need no entry. This also skips empty texts, for which
                // ascii() is true.
                if (ascii(line)) continue;
                bool found = false;
                const std::string english = catalogue::windowText(line, &found);
                EXPECT_TRUE(found) << "dialog " << id << ": no English for \"" << line << "\"";
                EXPECT_FALSE(english.empty()) << line;
                EXPECT_FALSE(hasJapanese(english)) << line << " -> " << english;
            }
        }
        const std::unique_ptr<catalogue::LocalDialog> local = catalogue::localDialog(*dialog::findDialogTemplate(id));
        ASSERT_NE(local, nullptr);
        const dialog::DialogTemplate& source = *dialog::findDialogTemplate(id);
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(local->dialog.controls.size(), source.controls.size());
        for (size_t i = 0; i < source.controls.size(); ++i) {
            const dialog::ControlTemplate& shown = local->dialog.controls[i];
            EXPECT_FALSE(hasJapanese(shown.text)) << "dialog " << id << " control " << shown.id << ": " << shown.text;
            // Only the texts change: the layout stays the template's.
            EXPECT_EQ(shown.id, source.controls[i].id);
            EXPECT_EQ(shown.x, source.controls[i].x);
            EXPECT_EQ(shown.width, source.controls[i].width);
            // A translation must keep the number of "\r" breaks, so a two-line button stays at two
            // lines.
            EXPECT_EQ(linesOf(shown.text).size(), linesOf(source.controls[i].text).size()) << shown.text;
        }
        EXPECT_FALSE(hasJapanese(local->dialog.caption)) << id;
    }
}

TEST_F(WindowLanguage, JapaneseWindowsShowTheTemplatesBytes) {
    useBuiltCatalogue(Language::japanese);
    for (const int id : kDialogIds) {
        const std::unique_ptr<catalogue::LocalDialog> local = catalogue::localDialog(*dialog::findDialogTemplate(id));
        EXPECT_EQ(textsOf(local->dialog), textsOf(*dialog::findDialogTemplate(id))) << id;
    }
    const std::unique_ptr<catalogue::LocalDialog> easy = catalogue::localDialog(*dialog::findDialogTemplate(103));
    // Spelled as escapes, the expected bytes do not depend on how the compiler reads the source:
    // seven characters of three bytes each.
    EXPECT_STREQ(easy->dialog.caption, "\xe3\x82\xa4\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xbc\xe3\x83\xa2\xe3\x83\xbc"
                                       "\xe3\x83\x89");  // イージーモード
    EXPECT_STREQ(dialog::findControl(easy->dialog, 1046)->text, "選択したものとして\r01xx式パッチ作成");
    // The temporary dialog lives until the end of the statement, so its text can still be
    // compared.
    EXPECT_STREQ(dialog::findControl(catalogue::localDialog(*dialog::findDialogTemplate(101))->dialog, 1006)->text, "update.gpf作成");
    EXPECT_STREQ(catalogue::localDialog(*dialog::findDialogTemplate(102))->dialog.caption, "キャラクタビューワ");

    ArchiveSet archives;
    archives.openArchive(VARNOL_SOURCE_DIR "/examples/sample.grf");
    std::vector<std::string> messages;
    std::string caption;
    const std::string tree = treeOf(archives, &messages, &caption);
    EXPECT_EQ(caption, "イージーモード");
    // Comparing the whole list also shows that this was the only message.
    EXPECT_EQ(messages, std::vector<std::string>{"ツリーから対象ファイルを選んでください。\r(ディレクトリはダメ)"});
    EXPECT_NE(tree.find("スプライト"), std::string::npos) << tree;
}

TEST_F(WindowLanguage, EnglishWindowsShowEnglishTextsAndNames) {
    useBuiltCatalogue(Language::english);
    ArchiveSet archives;
    archives.openArchive(VARNOL_SOURCE_DIR "/examples/sample.grf");
    std::vector<std::string> messages;
    std::string caption;
    const std::string tree = treeOf(archives, &messages, &caption);
    EXPECT_EQ(caption, "Easy mode");
    EXPECT_EQ(messages, std::vector<std::string>{"Choose a file in the tree.\r(not a folder)"});
    for (const char* name : {"Text", "List.txt", "Sprites", "Monsters"}) {
        EXPECT_NE(tree.find(name), std::string::npos) << name << " not in\n" << tree;
    }
    EXPECT_FALSE(hasJapanese(tree)) << tree;

    using namespace viewer_controls;
    std::vector<std::string> bodies, monsters, motions, captions;
    headless::queueScript([&](Window& w) {
        // The caption and the bodies are read before the click on kKindMob, because the monsters
        // are then read from the same combo box, kBody.
        captions = {headless::shownTemplate(w).caption, dialog::text(w, kClose)};
        bodies = comboItems(w, kBody);
        headless::click(w, kKindMob);
        monsters = comboItems(w, kBody);
        // The motions belong to the selected item, here "Tiny", so the selection comes before
        // kMotion is read.
        headless::selectComboItem(w, kBody, 0);
        motions = comboItems(w, kMotion);
        // Closing ends the viewer, and runViewerCommand can return kViewerClosed.
        headless::click(w, kClose);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(runViewerCommand(archives), kViewerClosed);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(captions, (std::vector<std::string>{"Character viewer", "Close"}));
    EXPECT_EQ(bodies, std::vector<std::string>{"Wanderer"});
    EXPECT_EQ(monsters, (std::vector<std::string>{"Tiny", "Tiny (star)"}));
    EXPECT_EQ(motions, (std::vector<std::string>{"Idle", "Hop"}));
}

TEST_F(WindowLanguage, TheUsersCatalogueWinsOverTheBundledOne) {
    // Names are looked up by their EUC-KR bytes, not as UTF-8. The escapes in the PO text below
    // spell the same six bytes, b3 aa b1 d7 b3 d7, as this string.
    const std::string wanderer = eucKr("나그네");
    const std::string hat = eucKr("별모자");
    writeUserCatalogue("en", "msgid \"\\xb3\\xaa\\xb1\\xd7\\xb3\\xd7\"\nmsgstr \"Pilgrim\"\n\n"  // 나그네
                             "msgid \"item1201\"\nmsgstr \"Iron dagger\"\n");
    writeUserCatalogue("ja", "msgid \"item1201\"\nmsgstr \"鉄の短剣\"\n");

    useBuiltCatalogue(Language::english);
    EXPECT_STREQ(catalogue::lookup(wanderer.c_str()), "Pilgrim");
    EXPECT_STREQ(catalogue::lookup(hat.c_str()), "Star hat");  // the bundled catalogue still answers the rest
    EXPECT_STREQ(catalogue::lookup("item1201"), "Iron dagger");

    // The user's English names are not read for Japanese windows.
    useBuiltCatalogue(Language::japanese);
    // The user's Japanese file holds only item1201, so this name is answered by the bundled
    // catalogue.
    EXPECT_STREQ(catalogue::lookup(wanderer.c_str()), "旅人");
    EXPECT_STREQ(catalogue::lookup("item1201"), "鉄の短剣");

    // A file that is no catalogue is passed over.
    std::ofstream(file("user-data/varnol/en/lorvane.l.mo"), std::ios::binary | std::ios::trunc) << "not a catalogue";
    // Choosing English again must drop "Pilgrim" and fall back to the bundled name instead of
    // failing on the broken file.
    useBuiltCatalogue(Language::english);
    EXPECT_STREQ(catalogue::lookup(wanderer.c_str()), "Wanderer");
}

TEST_F(WindowLanguage, TheUsersCatalogueLiesInTheUsersDataFolder) {
    const char* savedHome = std::getenv("HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string home = savedHome == nullptr ? std::string() : savedHome;
    // An XDG_DATA_HOME that is unset, empty or relative gives way to .local/share below HOME. The
    // slash at the end of "/home/me/" is not doubled, and with neither variable usable the path is
    // empty.
    const struct {
        const char* dataHome;  // null: unset
        const char* home;
        std::string expected;
    } cases[] = {
        {"/data/me", "/home/me", "/data/me/varnol/en/lorvane.l.mo"},
        {nullptr, "/home/me", "/home/me/.local/share/varnol/en/lorvane.l.mo"},
        {"", "/home/me/", "/home/me/.local/share/varnol/en/lorvane.l.mo"},
        {"relative/data", "/home/me", "/home/me/.local/share/varnol/en/lorvane.l.mo"},  // only absolute ones count
        {nullptr, "", ""},
    };
    for (const auto& c : cases) {
        // Unset and empty are separate cases, and setenv can only produce the second.
        if (c.dataHome == nullptr) {
            unsetenv("XDG_DATA_HOME");
        } else {
            setenv("XDG_DATA_HOME", c.dataHome, 1);
        }
        setenv("HOME", c.home, 1);
        EXPECT_EQ(catalogue::userCatalogueFile(Language::english), c.expected) << c.home;
    }
    setenv("XDG_DATA_HOME", "/data/me", 1);
    EXPECT_EQ(catalogue::userCatalogueFile(Language::japanese), "/data/me/varnol/ja/lorvane.l.mo");
    // The environment belongs to the whole process, so later tests need both variables put back.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", file("user-data").c_str(), 1);
}

}  // namespace varnol
