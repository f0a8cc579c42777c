// The pieces of the mount that need no mount: shown names, the tree, the
// cache and the stream of large entries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_set.h"
#include "mount/entry_cache.h"
#include "mount/entry_stream.h"
#include "mount/mount_name.h"
#include "mount/mount_tree.h"
#include "mount_fixture.h"

namespace varnol {

namespace {

// Text that is valid EUC-KR comes out as UTF-8. Bytes that do not convert, a slash, a control
// character and the percent sign come out as % and two upper-case hex digits. The percent sign is
// escaped even in a name that converts, since a plain one could otherwise pass for the start of an
// escape.
TEST(ShownComponent, ConvertsOrEscapes) {
    struct Case {
        std::string stored;
        std::string shown;
    };
    // The row "%C0" is the telling one: its percent sign becomes %25, giving "%25C0", while the
    // single byte 0xC0 is left to show as "%C0". A slash must become %2F because it would split
    // the shown name into two path components.
    const Case cases[] = {
        {"readme.txt", "readme.txt"},
        {"\xB8\xF3\xBD\xBA\xC5\xCD", "\xEB\xAA\xAC\xEC\x8A\xA4\xED\x84\xB0"},  // EUC-KR to UTF-8
        {"a\xFF\xFE.txt", "a%FF%FE.txt"},                                        // not EUC-KR: each byte escaped
        {"100%", "100%25"},
        {"%C0", "%25C0"},
        {"a/b", "a%2Fb"},
        {"tab\there", "tab%09here"},
        {"\xB8\xF3%", "\xEB\xAA\xAC%25"},
    };
    for (const Case& c : cases) EXPECT_EQ(mount::shownComponent(c.stored), c.shown) << c.stored;
}

// Shown names are the keys by which paths are found, so two stored names with one shown form would
// hide one of the files.
TEST(ShownComponent, DifferentStoredNamesNeverMeet) {
    // Names are set beside names that spell out their escaped or converted form: the byte 0xC0,
    // the text "%C0" that shows it, and "%25C0" that shows that text. The last one holds the UTF-8
    // bytes of the converted "\xB8\xF3", stored raw.
    const std::vector<std::string> stored = {"A", "%41", "\xC0", "%C0", "%25C0", "a/b", "a%2Fb", "\xB8\xF3",
                                             "%EB%AA%AC", "\xEB\xAA\xAC"};
    std::set<std::string> shown;
    for (const std::string& name : stored) shown.insert(mount::shownComponent(name));
    // The set drops duplicates, so a size below ten means that two of the names met.
    EXPECT_EQ(shown.size(), stored.size());
}

// The backslash separates components in each case; the flag says whether a forward slash does so
// too. The result is false when a component is ".." and also when nothing is left after dropping
// the empty and "." ones.
TEST(SafeComponents, DropsEmptyAndDotAndRefusesParent) {
    struct Case {
        const char* name;
        bool slashes;
        bool kept;
        std::vector<std::string> components;
    };
    // "\data\\.\a.txt" splits into "", "data", "", "." and "a.txt", of which two stay. "\.\"
    // splits into "", "." and "", so nothing stays and the name is refused. "..a" merely begins
    // with two dots and is an ordinary name.
    const Case cases[] = {
        {"data\\a.txt", false, true, {"data", "a.txt"}},
        {"\\data\\\\.\\a.txt", false, true, {"data", "a.txt"}},
        {"data/a.txt", false, true, {"data/a.txt"}},
        {"data/a.txt", true, true, {"data", "a.txt"}},
        {"data\\..\\a.txt", false, false, {}},
        {"..", false, false, {}},
        {"\\.\\", false, false, {}},
        {"data\\..a", false, true, {"data", "..a"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> components;
        EXPECT_EQ(mount::safeComponents(c.name, c.slashes, components), c.kept) << c.name;
        // What the vector holds after a refusal is left open, so it is compared just for names
        // that are kept.
        if (c.kept) {
            EXPECT_EQ(std::vector<std::string>(components.begin(), components.end()), c.components) << c.name;
        }
    }
}

// The order of opening decides the merge: the patch is opened second, so its a.txt replaces the
// one in the base.
TEST(MountTree, MergesArchivesAndLeavesOutWhatCollides) {
    TempDir dir;
    writeArchive(dir.file("base.grf"), {{"data\\a.txt", "old a"}, {"data\\b.txt", "b"}, {"data\\x", "file x"}});
    writeArchive(dir.file("patch.gpf"),
                 {{"data\\a.txt", "new a"}, {"data\\x\\y.txt", "under x"}, {"..\\evil.txt", "no"}});
    ArchiveSet set;
    ASSERT_EQ(set.openArchive(dir.file("base.grf").c_str()), OpenResult::opened);
    ASSERT_EQ(set.openArchive(dir.file("patch.gpf").c_str()), OpenResult::opened);
    const mount::MountTree tree(set.reader());

    const uint32_t a = tree.find("/data/a.txt");
    ASSERT_NE(a, mount::kNoNode);
    // The node's entry is read through the set itself, which shows that the tree points at the
    // entry of the patch and not merely at one of the same name.
    ASSERT_TRUE(set.readEntry(*tree.node(a).entry));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.entryData()), set.entryDataLength()), "new a");
    // data\x is a file, so data\x\y.txt has no folder to go into.
    const uint32_t x = tree.find("/data/x");
    ASSERT_NE(x, mount::kNoNode);
    EXPECT_FALSE(tree.node(x).isFolder());
    EXPECT_EQ(tree.find("/data/x/y.txt"), mount::kNoNode);
    EXPECT_EQ(tree.find("/evil.txt"), mount::kNoNode);
    // The two are data\x\y.txt, which has no folder to go into, and ..\evil.txt, which is refused.
    // The replaced "old a" is an ordinary override and does not count.
    EXPECT_EQ(tree.leftOut(), 2u);

    const mount::TreeNode& data = tree.node(tree.find("/data"));
    ASSERT_TRUE(data.isFolder());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < data.childCount; ++i) names.push_back(tree.node(tree.childrenOf(data)[i]).name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "x"}));
    // Empty components in a looked-up path are skipped, so a trailing or doubled slash leads to
    // the same node.
    EXPECT_EQ(tree.find("/data/"), tree.find("//data"));
    // A file has nothing below it, so a path that goes on past one finds no node instead of
    // stopping at the file.
    EXPECT_EQ(tree.find("/data/a.txt/more"), mount::kNoNode);
}

// The second archive has one more entry than the first, so b.txt need not have the same index in
// both tables. Its number must still agree, and so must the folder's, while different paths within
// one tree get different numbers.
TEST(MountTree, InodesFollowThePathNotThePlaceInTheTable) {
    TempDir dir;
    writeArchive(dir.file("one.grf"), {{"data\\b.txt", "b"}});
    writeArchive(dir.file("two.grf"), {{"data\\a.txt", "a"}, {"data\\b.txt", "b"}});
    ArchiveSet one, two;
    ASSERT_EQ(one.openArchive(dir.file("one.grf").c_str()), OpenResult::opened);
    ASSERT_EQ(two.openArchive(dir.file("two.grf").c_str()), OpenResult::opened);
    const mount::MountTree first(one.reader()), second(two.reader());
    EXPECT_EQ(first.node(first.find("/data/b.txt")).inode, second.node(second.find("/data/b.txt")).inode);
    EXPECT_EQ(first.node(first.find("/data")).inode, second.node(second.find("/data")).inode);
    EXPECT_NE(second.node(second.find("/data/a.txt")).inode, second.node(second.find("/data/b.txt")).inode);
    EXPECT_NE(second.node(second.find("/data")).inode, second.node(second.find("/data/b.txt")).inode);
}

// Enough entries for the tree to be made on several threads: every file is
// found at its shown path, with its own entry and its own number, in
// folders whose children are in order.
TEST(MountTree, ALargeTableFindsEveryFileAtItsShownPath) {
    TempDir dir;
    std::vector<NamedContent> entries;
    std::vector<std::string> shownPaths;
    for (int i = 0; i < 45000; ++i) {
        // The remainders mix plain and Korean names at both levels: 15 gives folder f15, a Korean
        // sub-folder and a Korean file name, and 1 gives data\f1\s1\n1.txt. The index in the file
        // name keeps the paths unique.
        const std::string folder = "f" + std::to_string(i % 31);
        const std::string sub = i % 5 == 0 ? std::string("\xB0\xA1") : "s" + std::to_string(i % 7);
        const std::string file = (i % 3 == 0 ? std::string("\xB8\xF3") : std::string("n")) + std::to_string(i) + ".txt";
        entries.emplace_back("data\\" + folder + "\\" + sub + "\\" + file, "x");
        shownPaths.push_back("/data/" + folder + "/" + mount::shownComponent(sub) + "/" + mount::shownComponent(file));
    }
    writeArchive(dir.file("large.grf"), entries);
    ArchiveSet set;
    ASSERT_EQ(set.openArchive(dir.file("large.grf").c_str()), OpenResult::opened);
    const mount::MountTree tree(set.reader());
    std::set<uint64_t> inodes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t found = tree.find(shownPaths[i].c_str());
        ASSERT_NE(found, mount::kNoNode) << shownPaths[i];
        ASSERT_FALSE(tree.node(found).isFolder()) << shownPaths[i];
        // The entry keeps its stored name, so this catches a file hung at the right path with
        // another file's entry.
        EXPECT_EQ(std::string(tree.node(found).entry->name), entries[i].first);
        inodes.insert(tree.node(found).inode);
    }
    EXPECT_EQ(inodes.size(), entries.size());
    EXPECT_EQ(tree.leftOut(), 0u);
    // The root, data, 31 folders and the sub-folders each of them holds.
    std::set<std::string> folders;
    for (const std::string& path : shownPaths) folders.insert(path.substr(0, path.rfind('/')));
    // The 2 are the root and data. The sub-folders come to 31 times 8, one Korean and s0 to s6 in
    // each folder, so the sum is 45000 + 2 + 31 + 248 = 45281.
    EXPECT_EQ(tree.nodeCount(), entries.size() + 2 + 31 + folders.size());
    for (size_t n = 0; n < tree.nodeCount(); ++n) {
        const mount::TreeNode& node = tree.node(static_cast<uint32_t>(n));
        for (uint32_t c = 1; c < node.childCount; ++c) {
            // Strictly less, so two children of one name fail as well as two out of order.
            EXPECT_LT(tree.node(tree.childrenOf(node)[c - 1]).name, tree.node(tree.childrenOf(node)[c]).name);
        }
    }
}

// The bytes are reserved but not filled in: the cache tests look at sizes and at whether a pointer
// came back, not at content.
mount::InflatedBytes bytesOfLength(size_t length) {
    auto entry = std::make_shared<mount::InflatedEntry>();
    reserveEntryBuffer(entry->buffer, length);
    entry->buffer.length = static_cast<uint32_t>(length);
    return entry;
}

TEST(EntryCache, KeepsWithinItsBoundDroppingTheLeastRecentlyUsed) {
    mount::EntryCache cache(100);
    int loads = 0;
    const auto loader = [&](size_t length) {
        // The length is captured by value because the parameter is gone by the time the cache
        // calls the loader; the counter is shared by reference.
        return [&loads, length] {
            ++loads;
            return bytesOfLength(length);
        };
    };
    cache.get(1, loader(40));
    cache.get(2, loader(40));
    cache.get(1, loader(40));  // held: 1 is now the more recent
    EXPECT_EQ(loads, 2);
    // Entries 1 and 2 hold 80 bytes, and 40 more would make 120. Dropping 2 brings it back to 80;
    // had the repeated get not refreshed 1, that one would have gone.
    cache.get(3, loader(40));  // 2 goes
    EXPECT_LE(cache.heldBytes(), 100u);
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_NE(cache.find(3), nullptr);
    // Larger than the bound: returned, never held.
    EXPECT_NE(cache.get(4, loader(101)), nullptr);
    EXPECT_EQ(cache.find(4), nullptr);
    // A failed load is not held and is tried again.
    EXPECT_EQ(cache.get(5, [] { return mount::InflatedBytes(); }), nullptr);
    EXPECT_NE(cache.get(5, loader(10)), nullptr);
}

TEST(EntryCache, ThreadsAskingAtOnceLoadOnce) {
    // Fifty entries of 100 bytes stay far below the bound. A dropped entry would be loaded again
    // and spoil the count.
    mount::EntryCache cache(1 << 20);
    std::atomic<int> loads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (uint64_t key = 0; key < 50; ++key) {
                const auto bytes = cache.get(key, [&] {
                    ++loads;
                    // Yielding inside the load gives other threads a chance to ask for the same
                    // key while it is still under way.
                    std::this_thread::yield();
                    return bytesOfLength(100);
                });
                EXPECT_NE(bytes, nullptr);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Eight threads make 400 requests for 50 keys, so a count above 50 means that two of them
    // loaded the same key.
    EXPECT_EQ(loads.load(), 50);
}

// Two archives' entries: one stored plainly, one enciphered (version 1).
class EntryStreamTest : public ::testing::TestWithParam<uint16_t> {};

TEST_P(EntryStreamTest, ReadsAnyPieceAndRestartsOnlyToGoBack) {
    TempDir dir;
    const std::string content = patternedContent(3 << 20, 7);
    writeArchive(dir.file("big.grf"), {{"data\\big.bin", content}}, GetParam());
    ArchiveSet set;
    ASSERT_EQ(set.openArchive(dir.file("big.grf").c_str()), OpenResult::opened);
    const TableEntry* entry = set.findEntry("data\\big.bin");
    ASSERT_NE(entry, nullptr);
    const OpenedArchive& archive = set.reader().archive(0);
    const ByteSource source = fileSource(archive.file, archive.size);
    mount::EntryStream stream(*entry, archive.version);

    std::string read(content.size(), '\0');
    size_t at = 0;
    while (at < content.size()) {
        const int64_t got = stream.read(source, at, reinterpret_cast<uint8_t*>(&read[at]), 128 << 10);
        ASSERT_GT(got, 0);
        // A read may return less than was asked, so the position moves on by what came back.
        at += static_cast<size_t>(got);
    }
    EXPECT_EQ(read, content);
    EXPECT_EQ(stream.restarts(), 0);
    uint8_t past[16];
    EXPECT_EQ(stream.read(source, content.size(), past, sizeof past), 0);

    // Forward jumps continue the stream; a step back starts it again once.
    std::string piece(4096, '\0');
    // The stream stands at the end when this begins, so 1000 is a step back and the first restart.
    // 900000 and 2500000 lie ahead, and 100 is the second restart.
    for (const size_t position : {size_t{1000}, size_t{900000}, size_t{2500000}, size_t{100}}) {
        ASSERT_EQ(stream.read(source, position, reinterpret_cast<uint8_t*>(piece.data()), piece.size()), 4096);
        EXPECT_EQ(piece, content.substr(position, 4096)) << position;
    }
    EXPECT_EQ(stream.restarts(), 2);
    // The last bytes: a short read.
    EXPECT_EQ(stream.read(source, content.size() - 10, reinterpret_cast<uint8_t*>(piece.data()), 4096), 10);
}

INSTANTIATE_TEST_SUITE_P(Versions, EntryStreamTest, ::testing::Values(uint16_t{0x200}, uint16_t{0x103}));

TEST(EntryStream, DamagedDataFailsTheRead) {
    TempDir dir;
    const std::string content = patternedContent(1 << 20, 3);
    writeArchive(dir.file("bad.grf"), {{"data\\bad.bin", content}});
    // The damage starts two bytes into the stored data and covers nearly all of it, while the
    // table is untouched. The archive therefore still opens and the fault comes up in the read.
    damageEntry(dir.file("bad.grf"), "data\\bad.bin");
    ArchiveSet set;
    ASSERT_EQ(set.openArchive(dir.file("bad.grf").c_str()), OpenResult::opened);
    const OpenedArchive& archive = set.reader().archive(0);
    mount::EntryStream stream(*set.findEntry("data\\bad.bin"), archive.version);
    std::vector<uint8_t> out(content.size());
    EXPECT_EQ(stream.read(fileSource(archive.file, archive.size), 0, out.data(), out.size()), -1);
}

}  // namespace

}  // namespace varnol
