// Rules of the Windows side of platform/: names reach the system literally,
// read-only files are not written, and names in the ANSI code page are
// converted at the edges.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "platform/file.h"
#include "platform/file_create.h"
#include "platform/file_system.h"
#include "platform_fixture.h"

namespace varnol {

namespace {

using platform::CreateMode;
using platform::File;

// Removes what a directory holds, one level deep, by the literal \\?\ form of
// each name: the standard library's removal would take "..." for "..".
void removeLiterally(const std::string& directory) {
    const std::wstring base = L"\\\\?\\" + std::wstring(directory.begin(), directory.end()) + L"\\";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((base + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            RemoveDirectoryW((base + name).c_str());
        } else {
            DeleteFileW((base + name).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Names that Windows' path rules would turn into a device or trim of their
// trailing dots and spaces are made as they are written, inside the
// directory they are joined to.
TEST(WindowsPlatform, NamesAreTakenLiterally) {
    PlatformScratch scratch;
    const std::string base = scratch.path().string();
    for (const char* directory : {"...", ".. ", "con", "a. "}) {
        EXPECT_TRUE(platform::makeDirectory(platform::joinPath(base, directory))) << directory;
    }
    for (const char* name : {"nul.txt", "COM1", "trail.", "space "}) {
        File file;
        ASSERT_TRUE(file.create(platform::joinPath(base, name), CreateMode::newOnly)) << name;
        ASSERT_TRUE(file.writeAt(0, name, std::strlen(name))) << name;
        EXPECT_TRUE(file.close()) << name;
    }
    std::map<std::string, bool> listed;
    ASSERT_TRUE(platform::listDirectory(base, [&](const std::string& name, bool isDirectory) {
        listed[name] = isDirectory;
    }));
    EXPECT_EQ(listed, (std::map<std::string, bool>{{"...", true},
                                                   {".. ", true},
                                                   {"con", true},
                                                   {"a. ", true},
                                                   {"nul.txt", false},
                                                   {"COM1", false},
                                                   {"trail.", false},
                                                   {"space ", false}}));
    std::string contents;
    EXPECT_TRUE(platform::readWholeFile(platform::joinPath(base, "trail."), contents));
    EXPECT_EQ(contents, "trail.");
    // Nothing went to the parent directory.
    EXPECT_FALSE(platform::nameExists(platform::joinPath(scratch.path().parent_path().string(), "nul.txt")));
    removeLiterally(base);
}

// Windows writes no file that has the read-only attribute, and the programs
// keep that rule even where the system would let them (Wine run as root).
TEST(WindowsPlatform, ReadOnlyFilesAreNotWritten) {
    PlatformScratch scratch;
    const std::string path = scratch.file("locked.grf");
    writeText(path, "keep me");
    std::wstring wide(path.begin(), path.end());
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));

    File file;
    EXPECT_FALSE(file.openForUpdate(path));
    EXPECT_EQ(file.lastError(), EACCES);
    EXPECT_FALSE(file.create(path, CreateMode::replace));
    EXPECT_EQ(file.lastError(), EACCES);
    int error = 0;
    EXPECT_FALSE(platform::replaceFileAtomically(path, "new", 3, error));
    EXPECT_EQ(error, EACCES);
    error = 0;
    EXPECT_EQ(platform::writeWholeFile(path, true, "new", 3, error), platform::WholeFileWrite::notCreated);
    EXPECT_EQ(error, EACCES);
    EXPECT_TRUE(file.openForReading(path));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(readText(path), "keep me");
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"locked.grf"}));
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The replacement keeps the attributes the old file had.
TEST(WindowsPlatform, ReplacementKeepsTheHiddenAttribute) {
    PlatformScratch scratch;
    const std::string path = scratch.file("hidden.act");
    writeText(path, "old");
    std::wstring wide(path.begin(), path.end());
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
    int error = 0;
    ASSERT_TRUE(platform::replaceFileAtomically(path, "new contents", 12, error));
    EXPECT_EQ(readText(path), "new contents");
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Names in the ANSI code page (arguments, entry names without -k) become
// UTF-8 names; back, a character the code page lacks is refused.
TEST(WindowsPlatform, LocalTextIsTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are written for code page 1252";
    EXPECT_EQ(platform::nameFromLocalText("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    std::string local;
    EXPECT_TRUE(platform::localTextFromName("caf\xC3\xA9", local));
    EXPECT_EQ(local, "caf\xE9");
    EXPECT_FALSE(platform::localTextFromName("\xEA\xB0\x80.txt", local));  // Hangul: not in 1252
    EXPECT_FALSE(platform::localTextFromName("\xFF\xFE", local));          // not UTF-8
}

// A path of the current drive written with slashes, as users of both
// systems type them.
TEST(WindowsPlatform, FullPathsCarryTheDrive) {
    const std::string current = platform::currentDirectory();
    ASSERT_GE(current.size(), 3u);
    ASSERT_EQ(current.substr(1, 2), ":\\");
    EXPECT_EQ(platform::fullPath("/a/b/../c.grf"), current.substr(0, 2) + "\\a\\c.grf");
    EXPECT_EQ(platform::fullPath("C:/x/./y.grf"), "C:\\x\\y.grf");
}

// A file picked in a chooser moves the correspondence dialog's folder to the
// one that holds it: both separators count, and a drive's root stays whole.
TEST(WindowsPlatform, FolderOfPathTakesEitherSeparatorAndKeepsTheRoot) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\work\\list.txt", "C:\\work"},
        {"C:\\list.txt", "C:\\"},
        {"C:/work/sub/list.txt", "C:/work/sub"},
        {"C:\\work/list.txt", "C:\\work"},
        {"\\list.txt", "\\"},
        {"\\\\server\\share\\list.txt", "\\\\server\\share"},
        {"list.txt", ""},
        {"C:list.txt", ""},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(platform::folderOfPath(path), folder) << path;
}

// A device that a name leads to (NUL here; the console, a pipe) is refused by
// every way of opening a file for reading, before anything is read from it.
TEST(WindowsPlatform, DevicesAreNotOpenedAsFiles) {
    const std::string device = "\\\\.\\NUL";
    File file;
    EXPECT_FALSE(file.openForReading(device));
    EXPECT_EQ(file.lastError(), EINVAL);
    EXPECT_FALSE(file.openForUpdate(device));
    EXPECT_EQ(file.lastError(), EINVAL);
    std::string contents;
    EXPECT_FALSE(platform::readWholeFile(device, contents));
    EXPECT_EQ(platform::openFile(device, "r"), nullptr);

    // A file on the disk still opens, as text or as bytes.
    PlatformScratch scratch;
    const std::string path = scratch.file("lines.txt");
    writeText(path, "one\r\ntwo\r\n");
    for (const auto& [mode, first] : {std::make_pair("r", "one\n"), std::make_pair("rb", "one\r\n")}) {
        FILE* stream = platform::openFile(path, mode);
        ASSERT_NE(stream, nullptr) << mode;
        char line[16];
        ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr) << mode;
        EXPECT_STREQ(line, first) << mode;
        std::fclose(stream);
    }
}

}  // namespace

}  // namespace varnol
