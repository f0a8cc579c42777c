// Real mounts of varnol-mount, checked against what varnol extracts and
// against the entries' bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mount_fixture.h"

namespace varnol {

namespace fs = std::filesystem;

namespace {

// Every file below root, by its path relative to root, with its bytes.
std::map<std::string, std::string> treeOf(const std::string& root) {
    // Folders get a marker in place of bytes, so an empty folder, or a folder where a file
    // belongs, shows up in a comparison. The map sorts by path, so the order in which a directory
    // lists its entries does not matter.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        files[relative] = entry.is_directory() ? std::string("<folder>") : fileContent(entry.path().string());
    }
    return files;
}

// Both sides of a comparison go through treeOf, one over the files varnol wrote to disk and one
// over the mount. The output folder has a fixed name, so a second archive extracted in the same
// dir would be mixed with the first.
std::map<std::string, std::string> extractedTree(const TempDir& dir, const std::string& archive) {
    const std::string out = dir.file("extracted");
    fs::create_directories(out);
    const RunResult run = runCommand("'" VARNOL_BINARY "' -k -o '" + out + "' '" + archive + "' >/dev/null", dir);
    EXPECT_EQ(run.status, 0) << run.errors;
    return treeOf(out);
}

// 600 entries in folders, Korean names among them, sizes from 0 to 300 KiB.
std::vector<NamedContent> largerArchiveEntries() {
    std::vector<NamedContent> entries;
    // The seed is fixed, so each call gives the same entries and a test may call this again to
    // look up what it wrote.
    std::mt19937 random(11);
    const char* folders[] = {"data", "data\\sprite", "data\\\xB8\xF3\xBD\xBA\xC5\xCD", "data\\texture\\a\\b"};
    for (int i = 0; i < 600; ++i) {
        const std::string name = std::string(folders[i % 4]) + "\\file" + std::to_string(i) + ".bin";
        // Every fiftieth entry is empty, and that rule goes first: 350 is also a multiple of 7 but
        // stays empty. Entry 7 may reach 299999 bytes, entry 1 at most 2999.
        const size_t length = i % 50 == 0 ? 0 : random() % (i % 7 == 0 ? 300000 : 3000);
        entries.emplace_back(name, patternedContent(length, static_cast<unsigned>(i)));
    }
    return entries;
}

TEST(Mount, ShowsTheSampleAsExtractionMakesIt) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string sample = VARNOL_SOURCE_DIR "/examples/sample.grf";
    ForegroundMount mounted(dir, {sample});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    const auto expected = extractedTree(dir, sample);
    // Without this, an extraction that wrote nothing would match a mount that shows nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(treeOf(mounted.path()), expected);
}

TEST(Mount, ShowsALargerArchiveByteForByteWithRealSizesAndTimes) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string archive = dir.file("larger.grf");
    writeArchive(archive, largerArchiveEntries());
    ForegroundMount mounted(dir, {archive});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    const auto expected = extractedTree(dir, archive);
    // The six are data, sprite, the Korean folder, texture, a and b. The archive stores no entries
    // for them, so they come from the paths of the files.
    EXPECT_EQ(expected.size(), 600u + 6u);  // and the six folders
    EXPECT_EQ(treeOf(mounted.path()), expected);

    struct stat archiveStatus, fileStatus, again;
    ASSERT_EQ(stat(archive.c_str(), &archiveStatus), 0);
    const std::string file = mounted.at("data/sprite/file1.bin");
    ASSERT_EQ(stat(file.c_str(), &fileStatus), 0);
    // file1 is entry 1, which the remainder by 4 puts in data\sprite. The size has to be that of
    // the inflated bytes, not of the packed ones.
    EXPECT_EQ(fileStatus.st_size, static_cast<off_t>(largerArchiveEntries()[1].second.size()));
    // The file takes its modification time from the archive that holds it.
    EXPECT_EQ(fileStatus.st_mtim.tv_sec, archiveStatus.st_mtim.tv_sec);
    EXPECT_EQ(fileStatus.st_mode & 0777, 0444u);
    ASSERT_EQ(stat(file.c_str(), &again), 0);
    // Programs that recognise a file by its inode number need the same one from each stat.
    EXPECT_EQ(fileStatus.st_ino, again.st_ino);
    // Read-only.
    EXPECT_EQ(open(file.c_str(), O_WRONLY), -1);
    // errno must be looked at before another call can change it. EROFS says that the whole file
    // system refuses writing, where the mode 0444 alone would lead to EACCES.
    EXPECT_EQ(errno, EROFS);
    EXPECT_NE(mkdir(mounted.at("data/new").c_str(), 0755), 0);
}

TEST(Mount, ALaterArchiveWinsAndNamesThatDoNotConvertAreEscaped) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    writeArchive(dir.file("base.grf"), {{"data\\same.txt", "old"}, {"data\\a\xFF\xFE.txt", "not EUC-KR"},
                                         {"data\\100%.txt", "percent"}, {"data\\..\\outside.txt", "never"}});
    writeArchive(dir.file("patch.gpf"), {{"data\\same.txt", "new"}});
    // The archives are given in order of rising precedence: the patch comes last, so its same.txt
    // is shown.
    ForegroundMount mounted(dir, {dir.file("base.grf"), dir.file("patch.gpf")});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    const std::map<std::string, std::string> expected = {
        {"data", "<folder>"},
        {"data/same.txt", "new"},
        {"data/a%FF%FE.txt", "not EUC-KR"},
        {"data/100%25.txt", "percent"},
    };
    // Comparing the whole tree also proves what is absent: the entry with ".." appears nowhere,
    // neither under its own name nor under an escaped one.
    EXPECT_EQ(treeOf(mounted.path()), expected);
}

TEST(Mount, ADamagedEntryFailsWithEioAndOneLineTheRestReads) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string archive = dir.file("damaged.grf");
    const std::string good = patternedContent(5000, 1);
    writeArchive(archive, {{"data\\bad.bin", patternedContent(20000, 2)}, {"data\\good.bin", good}});
    damageEntry(archive, "data\\bad.bin");
    ForegroundMount mounted(dir, {archive});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    // The second attempt checks that a failure is not remembered as an empty file, and that it
    // adds no second line to the log compared at the end.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(mounted.at("data/bad.bin").c_str(), O_RDONLY);
        // Opening the damaged file succeeds; the fault comes out at the read.
        ASSERT_GE(fd, 0);
        char buffer[4096];
        EXPECT_EQ(read(fd, buffer, sizeof buffer), -1);
        EXPECT_EQ(errno, EIO);
        close(fd);
    }
    EXPECT_EQ(fileContent(mounted.at("data/good.bin")), good);
    // An exact comparison, so the two failed reads together leave one line and reading good.bin
    // leaves none. The entry is named by its path in the mount, with a forward slash.
    EXPECT_EQ(mounted.errors(), "varnol-mount: " + archive + ": entry data/bad.bin is damaged: its data does not inflate\n");
}

TEST(Mount, ManyThreadsReadCachedAndStreamedEntries) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string archive = dir.file("threads.grf");
    std::vector<NamedContent> entries = largerArchiveEntries();
    // Cut to the first hundred to keep the random picks dense enough for threads to meet on the
    // same files.
    entries.resize(100);
    // Larger than the 1 MiB cache: read as streams.
    entries.emplace_back("data\\big1.bin", patternedContent(3 << 20, 101));
    entries.emplace_back("data\\big2.bin", patternedContent(2 << 20, 102));
    writeArchive(archive, entries);
    ForegroundMount mounted(dir, {"--cache-size=1", archive});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    std::map<std::string, std::string> byPath;
    for (const NamedContent& entry : entries) {
        std::string path = entry.first;
        for (char& c : path) c = c == '\\' ? '/' : c;
        // The stored bytes are EUC-KR while the mount shows UTF-8, so this name would not be found
        // as a path.
        if (path.find('\xB8') != std::string::npos) continue;  // the Korean folder: tested elsewhere
        byPath[path] = entry.second;
    }
    // Mismatches are counted and checked once after the threads have joined. The map is filled
    // before they start and not changed while they run, so they share it without a lock.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int round = 0; round < 40; ++round) {
                auto it = byPath.begin();
                std::advance(it, random() % byPath.size());
                // Each fourth round goes to a large file, so four threads at a time share the
                // stream of big1.bin and the other four that of big2.bin.
                if (round % 4 == 0) it = byPath.find(t % 2 == 0 ? "data/big1.bin" : "data/big2.bin");
                const int fd = open(mounted.at(it->first).c_str(), O_RDONLY);
                if (fd < 0) {
                    ++wrong;
                    continue;
                }
                const std::string& content = it->second;
                // An empty file is opened and closed but not read, since the remainder below would
                // divide by zero.
                for (int piece = 0; piece < 8 && !content.empty(); ++piece) {
                    const size_t at = random() % content.size();
                    std::string got(4096, '\0');
                    const ssize_t n = pread(fd, got.data(), got.size(), static_cast<off_t>(at));
                    // substr stops at the end of the content just as pread does: 100 bytes before
                    // the end both give 100. A short read anywhere else makes the two differ and
                    // counts as wrong.
                    if (n < 0 || got.substr(0, static_cast<size_t>(n)) != content.substr(at, 4096)) ++wrong;
                }
                close(fd);
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(fileContent(mounted.at("data/big1.bin")), byPath["data/big1.bin"]);
}

TEST(Mount, AMergeWhileMountedShowsTheNewTreeAndNeverMixedBytes) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string base = dir.file("base.grf");
    const std::string oldBytes(200000, 'o');
    const std::string newBytes(200000, 'n');
    writeArchive(base, {{"data\\changing.bin", oldBytes}, {"data\\kept.txt", "kept"}});
    writeArchive(dir.file("patch.gpf"), {{"data\\changing.bin", newBytes}, {"data\\added.txt", "added"}});
    ForegroundMount mounted(dir, {"--cache-size=1", base});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();

    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            const std::string got = fileContent(mounted.at("data/changing.bin"));
            ++reads;
            // Either whole file, or a read that failed (EIO: nothing or a cut-short file of one kind).
            const bool allOld = got.find('n') == std::string::npos;
            const bool allNew = got.find('o') == std::string::npos;
            if (!allOld && !allNew) ++mixed;
        }
    });
    // Gives the reader time to be in the middle of reading the old file when the merge begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const RunResult merge = runCommand("'" VARNOL_BINARY "' -a '" + dir.file("patch.gpf") + "' '" + base + "' >/dev/null", dir);
    // This has to be a check that does not return: leaving the test while the reader is still
    // joinable would end the whole program.
    EXPECT_EQ(merge.status, 0) << merge.errors;
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        // Both files must be right in the same pass, so a tree that shows the added name but still
        // serves the old bytes does not count as shown.
        shown = fileContent(mounted.at("data/added.txt")) == "added" &&
                fileContent(mounted.at("data/changing.bin")) == newBytes;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The reader loops until it sees this, so it must be set before the join.
    stop = true;
    reader.join();
    EXPECT_TRUE(shown) << "the new tree is not shown within five seconds";
    EXPECT_EQ(mixed.load(), 0);
    // A reader that never got round to reading would also report no mixed bytes.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(fileContent(mounted.at("data/kept.txt")), "kept");
}

// Reads count bytes at offset through fd, in as many reads as it takes.
std::string readAt(int fd, size_t count, off_t offset) {
    std::string bytes(count, '\0');
    size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, bytes.data() + done, count - done, offset + static_cast<off_t>(done));
        // End of file and an error both end the loop. The result is then cut to what was read, so
        // the caller's comparison fails on the missing bytes rather than on filler.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// The kernel keeps the pages of a file for the file, not for a handle: a
// handle opened on the state before a merge and one opened after must each
// read their own bytes whole, whichever of them reads its pages first.
TEST(Mount, HandlesOfTheOldAndTheNewStateNeverShareCachedPages) {
    SKIP_WITHOUT_MOUNTS();
    struct Case {
        const char* name;
        bool oldHandleReadsOnFirst;
    };
    const Case cases[] = {{"the old handle reads on before the new one reads", true},
                          {"the new handle reads before the old one reads on", false}};
    // Not a multiple of the page size: 1048576 + 123 leaves a last page that is partly filled.
    const size_t length = (1u << 20) + 123;
    const size_t firstPart = 64 * 1024;
    const std::string oldBytes(length, 'o');
    const std::string newBytes(length, 'n');
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own directory and mount, so pages cached in the first cannot decide
        // the second.
        TempDir dir;
        const std::string base = dir.file("base.grf");
        writeArchive(base, {{"data\\changing.bin", oldBytes}});
        writeArchive(dir.file("patch.gpf"), {{"data\\changing.bin", newBytes}, {"data\\added.txt", "added"}});
        ForegroundMount mounted(dir, {base});
        ASSERT_TRUE(mounted.mounted()) << mounted.errors();
        const std::string path = mounted.at("data/changing.bin");
        // Stays open across the merge, which ties it to the state before it. The first 64 KiB are
        // read now and the rest after the merge.
        const int before = open(path.c_str(), O_RDONLY);
        ASSERT_GE(before, 0);
        const std::string oldStart = readAt(before, firstPart, 0);

        const RunResult merge =
            runCommand("'" VARNOL_BINARY "' -a '" + dir.file("patch.gpf") + "' '" + base + "' >/dev/null", dir);
        ASSERT_EQ(merge.status, 0) << merge.errors;
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i) {
            // The wait looks at added.txt and leaves changing.bin alone: reading that file here
            // would fill its pages and upset the order the case is meant to set up.
            shown = fileContent(mounted.at("data/added.txt")) == "added";
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(shown) << "the new tree is not shown within five seconds";

        // Opened only once the new tree is seen, so it belongs to the new state while the old
        // handle is still open.
        const int after = open(path.c_str(), O_RDONLY);
        ASSERT_GE(after, 0);
        std::string oldRest, newWhole;
        // In the first case the old handle could leave old pages for the new one to find, in the
        // second the new handle could leave new pages for the old one.
        if (test.oldHandleReadsOnFirst) {
            oldRest = readAt(before, length - firstPart, firstPart);
            newWhole = readAt(after, length, 0);
        } else {
            newWhole = readAt(after, length, 0);
            oldRest = readAt(before, length - firstPart, firstPart);
        }
        // Both are closed before the checks below, which depend on no handle of the old state
        // being left.
        close(after);
        close(before);
        // Compared inside EXPECT_TRUE so that a failure prints a count of wrong bytes instead of
        // two strings of a megabyte each.
        EXPECT_TRUE(oldStart + oldRest == oldBytes)
            << "the old handle read " << std::count(oldRest.begin(), oldRest.end(), 'n') << " new bytes";
        EXPECT_TRUE(newWhole == newBytes)
            << "the new handle read " << std::count(newWhole.begin(), newWhole.end(), 'o') << " old bytes";
        EXPECT_EQ(fileContent(path), newBytes);
        // With the old handles gone, a file reads through the cache again (a
        // shared mapping needs it), once the kernel has released them.
        bool mapped = false;
        for (int i = 0; i < 100 && !mapped; ++i) {
            // The file is opened afresh in each pass, because with FUSE it is settled at the open
            // whether a handle goes through the page cache. A handle opened too early would go on
            // refusing the shared mapping.
            const int fd = open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            void* const map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
            mapped = map != MAP_FAILED;
            if (mapped) {
                // The mapping reads through the cached pages, so this also shows that no old page
                // was left among them.
                EXPECT_TRUE(std::string(static_cast<const char*>(map), length) == newBytes);
                munmap(map, length);
            }
            close(fd);
            if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(mapped) << "a file opened after the old handles closed cannot be mapped";
    }
}

// The kernel keeps names and attributes it was given for long: an update
// must still show, deep in the tree, a new length and a removed file.
TEST(Mount, NamesAndAttributesSeenBeforeAnUpdateFollowIt) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string base = dir.file("base.grf");
    const std::string longer = patternedContent(30000, 4);
    writeArchive(base, {{"data\\deep\\a.txt", "short"}, {"data\\deep\\gone.txt", "gone"}});
    writeArchive(dir.file("patch.gpf"), {{"data\\deep\\a.txt", longer}});
    writeArchive(dir.file("removal.gpf"), {{"data\\deep\\gone.txt", "gone"}});
    ForegroundMount mounted(dir, {base});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    struct stat status;
    // These calls make the kernel hold the length 5 and the name gone.txt before anything changes.
    // Without them the later checks would pass even if nothing were ever invalidated.
    ASSERT_EQ(stat(mounted.at("data/deep/a.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 5);
    ASSERT_EQ(stat(mounted.at("data/deep/gone.txt").c_str(), &status), 0);
    ASSERT_EQ(fileContent(mounted.at("data/deep/a.txt")), "short");

    // Polls until check holds, for at most five seconds.
    const auto within = [](const auto& check) {
        for (int i = 0; i < 100; ++i) {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    const RunResult merge =
        runCommand("'" VARNOL_BINARY "' -a '" + dir.file("patch.gpf") + "' '" + base + "' >/dev/null", dir);
    ASSERT_EQ(merge.status, 0) << merge.errors;
    EXPECT_TRUE(within([&] {
        struct stat now;
        // Asks for the length without opening the file, so the answer comes from the attributes
        // and not from a fresh read.
        return stat(mounted.at("data/deep/a.txt").c_str(), &now) == 0 && now.st_size == 30000;
    })) << "the new length is not shown";
    EXPECT_EQ(fileContent(mounted.at("data/deep/a.txt")), longer);
    // The second archive serves as a list of names here: the entry it shares with the base is to
    // be gone afterwards.
    const RunResult removal =
        runCommand("'" VARNOL_BINARY "' -S '" + base + "' '" + dir.file("removal.gpf") + "' >/dev/null", dir);
    ASSERT_EQ(removal.status, 0) << removal.errors;
    EXPECT_TRUE(within([&] {
        struct stat now;
        // ENOENT tells a name that is gone from a lookup that failed for another reason, such as a
        // mount that stopped answering.
        return stat(mounted.at("data/deep/gone.txt").c_str(), &now) != 0 && errno == ENOENT;
    })) << "the removed file is still shown";
    // The second update must not bring back the state from before the first.
    EXPECT_EQ(fileContent(mounted.at("data/deep/a.txt")), longer);
}

TEST(Mount, AHandleOpenedBeforeARepackStillReadsTheOldBytes) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string base = dir.file("base.grf");
    const std::string content = patternedContent(300000, 5);
    writeArchive(base, {{"data\\a.bin", content}, {"data\\b.txt", "b"}});
    // With a cache of size 0 no inflated entry is held, so the read after the repack has to go
    // back to the archive's data.
    ForegroundMount mounted(dir, {"--cache-size=0", base});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    // Opened but not read before the repack, so the kernel has no pages of it and each byte is
    // fetched afterwards.
    const int fd = open(mounted.at("data/a.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const RunResult repack = runCommand("'" VARNOL_BINARY "' -R '" + base + "' >/dev/null", dir);
    EXPECT_EQ(repack.status, 0) << repack.errors;
    std::string got(content.size(), '\0');
    EXPECT_EQ(pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(content.size()));
    EXPECT_EQ(got, content);
    close(fd);
    // A new open by path works on the repacked archive and finds the same content.
    EXPECT_EQ(fileContent(mounted.at("data/a.bin")), content);
}

// Needs no working mount and so is not skipped: each of these commands is refused before anything
// is mounted.
TEST(Mount, AMissingOrNonEmptyMountPointIsRefused) {
    TempDir dir;
    const std::string archive = VARNOL_SOURCE_DIR "/examples/sample.grf";
    fs::create_directory(dir.file("full"));
    std::ofstream(dir.file("full/x")) << "x";
    std::ofstream(dir.file("plain")) << "x";
    const struct {
        std::string mountPoint;
        std::string message;
    } cases[] = {
        {dir.file("missing"), "mount point " + dir.file("missing") + " does not exist"},
        {dir.file("full"), "mount point " + dir.file("full") + " is not empty"},
        {dir.file("plain"), "mount point " + dir.file("plain") + " is not a folder"},
    };
    for (const auto& c : cases) {
        const RunResult run = runCommand("'" VARNOL_MOUNT_BINARY "' '" + archive + "' '" + c.mountPoint + "'", dir);
        EXPECT_EQ(run.status, 1) << c.mountPoint;
        // The whole of stderr is compared, so a refusal is one line with nothing before or after
        // it.
        EXPECT_EQ(run.errors, "varnol-mount: " + c.message + "\n");
    }
    // Here the archive is missing and the mount point is not empty. Which of the two is reported
    // is left open; just the status is checked.
    const RunResult missingArchive =
        runCommand("'" VARNOL_MOUNT_BINARY "' '" + dir.file("none.grf") + "' '" + dir.path() + "/full'", dir);
    EXPECT_EQ(missingArchive.status, 1);
    // With an empty folder as mount point the missing archive is the one thing wrong, so the
    // message has to name it.
    fs::create_directory(dir.file("empty"));
    const RunResult noArchive =
        runCommand("'" VARNOL_MOUNT_BINARY "' '" + dir.file("none.grf") + "' '" + dir.file("empty") + "'", dir);
    EXPECT_EQ(noArchive.status, 1);
    EXPECT_NE(noArchive.errors.find(dir.file("none.grf")), std::string::npos) << noArchive.errors;
    // The size is not a number, so the usage text is printed and the two names after it need not
    // exist.
    const RunResult usage = runCommand("'" VARNOL_MOUNT_BINARY "' --cache-size=lots a b", dir);
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.errors.find("Usage: varnol-mount"), std::string::npos);
}

TEST(Mount, ReturnsToTheShellOnlyOnceTheMountAnswers) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string mountPoint = dir.file("daemon");
    fs::create_directory(mountPoint);
    // Without -f the program goes to the background and the shell goes on to cat at once. Had it
    // returned before the mount answered, cat would find an empty folder and the status would not
    // be 0.
    const RunResult run = runCommand("'" VARNOL_MOUNT_BINARY "' '" VARNOL_SOURCE_DIR "/examples/sample.grf' '" +
                                         mountPoint + "' && cat '" + mountPoint + "/data/readme.txt' > '" +
                                         dir.file("first.txt") + "'",
                                     dir);
    const std::string first = fileContent(dir.file("first.txt"));
    // No ForegroundMount looks after this mount, so it is taken down before the checks, with
    // nothing in between that could leave the test early.
    unmountQuietly(mountPoint);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(first.empty());
}

TEST(Mount, UnmountingWhileAFileIsOpenWaitsForItLazily) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    const std::string archive = dir.file("open.grf");
    const std::string content = patternedContent(100000, 9);
    writeArchive(archive, {{"data\\open.bin", content}});
    ForegroundMount mounted(dir, {archive});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    const int fd = open(mounted.at("data/open.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A plain unmount is refused while the file is open; the mount goes on.
    EXPECT_NE(std::system(("fusermount3 -u '" + mounted.path() + "' 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(isMountPoint(mounted.path()));
    // A lazy one detaches it; the open file still reads, and the program ends once it is closed.
    EXPECT_EQ(std::system(("fusermount3 -uz '" + mounted.path() + "'").c_str()), 0);
    // The path no longer leads into the mount, but the handle does, so the program must still be
    // serving reads.
    std::string got(content.size(), '\0');
    EXPECT_EQ(pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(content.size()));
    EXPECT_EQ(got, content);
    // Has to come before the wait: the program stays alive as long as this file is open.
    close(fd);
    // A program that is still running when the time is up gives -1, as does one killed by a
    // signal, so 0 stands for an orderly end.
    EXPECT_EQ(mounted.waitForExit(10), 0) << mounted.errors();
}

TEST(Mount, CtrlCInTheForegroundUnmounts) {
    SKIP_WITHOUT_MOUNTS();
    TempDir dir;
    ForegroundMount mounted(dir, {VARNOL_SOURCE_DIR "/examples/sample.grf"});
    ASSERT_TRUE(mounted.mounted()) << mounted.errors();
    ASSERT_TRUE(mounted.interrupt());
    // Status 0 shows that SIGINT was handled: had the signal simply ended the program, this would
    // be -1.
    EXPECT_EQ(mounted.waitForExit(10), 0) << mounted.errors();
    // Checked before the fixture's destructor, which would unmount the folder itself, so the
    // program must have done it.
    EXPECT_FALSE(isMountPoint(mounted.path()));
}

}  // namespace

}  // namespace varnol
