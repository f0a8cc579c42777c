/*
 * Opens archives as one set and checks lookup, reading, extraction, verification and the status
 * and message of calls that fail. SetTest writes a base and a patch archive that share one name,
 * opens them in that order and runs once for index version 1 and once for version 2. The tests
 * after it build their own archives, some by writing a good one and then changing its bytes on
 * disk. In those the set is closed before the file is changed and opened again afterwards. The
 * last tests cover name conversion, the version and the status texts, and need no archive.
 */
#include <cstring>
#include <algorithm>
#include <set>
#include <thread>

#include "library/library_fixture.h"

namespace varnol {

namespace {

// The entry b.txt has 5000 bytes for the test of buffer sizes. The contents of c.bin start with a
// zero byte, so the length 4 has to be given: without it the string would end before its first
// character.
const std::vector<NamedData> kBase = {
    {"data\\a.txt", "first archive's a"},
    {"data\\b.txt", std::string(5000, 'b')},
    {"data\\sub\\c.bin", std::string("\0\1\2\3", 4)},
};
const std::vector<NamedData> kPatch = {
    {"data\\a.txt", "patched a"},
    {"data\\d.txt", "only in the patch"},
};

class SetTest : public LibraryTest, public ::testing::WithParamInterface<int> {
protected:
    // The base class goes first because it makes the directory that both archives are written to.
    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_EQ(writeArchive(directory / "base.grf", GetParam(), kBase), VARNOL_OK);
        ASSERT_EQ(writeArchive(directory / "patch.gpf", GetParam(), kPatch), VARNOL_OK);
    }
    // The order of the paths decides which archive wins for a shared name. EXPECT is used because
    // the ASSERT macros return without a value and do not compile in a function that returns one;
    // callers therefore check for null themselves.
    varnol_set* openBoth() {
        // These strings are named variables because paths holds pointers into them, which must
        // stay valid through the open call.
        const std::string base = pathOf("base.grf");
        const std::string patch = pathOf("patch.gpf");
        const char* paths[] = {base.c_str(), patch.c_str()};
        varnol_set* set = nullptr;
        EXPECT_EQ(varnol_set_open(paths, 2, nullptr, &set), VARNOL_OK);
        return set;
    }
    // The bytes are copied out at once, so the result does not depend on what later happens to the
    // set. A failed read gives a marker that equals none of the expected contents.
    static std::string readAll(varnol_set* set, const char* name) {
        const unsigned char* data = nullptr;
        size_t length = 0;
        if (varnol_set_read_owned(set, name, &data, &length) != VARNOL_OK) return "<unreadable>";
        return std::string(reinterpret_cast<const char*>(data), length);
    }
};

TEST_P(SetTest, TheLaterArchiveWinsAndTheTableKeepsNameOrder) {
    varnol_set* set = openBoth();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(varnol_set_archive_count(set), 2u);
    ASSERT_EQ(varnol_set_entry_count(set), 5u);  // data\a.txt twice
    std::vector<std::string> names;
    // Listing by index shows both entries named data\a.txt, whereas a find by name gives one of
    // them.
    for (size_t i = 0; i < varnol_set_entry_count(set); ++i) {
        varnol_entry entry{};
        ASSERT_EQ(varnol_set_entry(set, i, &entry), VARNOL_OK);
        names.push_back(entry.name);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    varnol_entry a{};
    ASSERT_EQ(varnol_set_find(set, "data\\a.txt", &a), VARNOL_OK);
    // Archive indexes count from zero in the order of opening, so 1 is the patch. The real length
    // 9 is that of "patched a", not the 17 bytes of the base archive's entry.
    EXPECT_EQ(a.archive_index, 1u);
    EXPECT_EQ(a.real_length, 9u);
    EXPECT_EQ(a.flags & VARNOL_ENTRY_DIRECTORY, 0u);
    EXPECT_GE(a.aligned_length, a.stored_length);
    EXPECT_GE(a.offset, 46u);
    EXPECT_EQ(readAll(set, "data\\a.txt"), "patched a");
    EXPECT_EQ(readAll(set, "data\\b.txt"), kBase[1].second);
    EXPECT_EQ(readAll(set, "data\\sub\\c.bin"), kBase[2].second);
    EXPECT_EQ(readAll(set, "data\\d.txt"), "only in the patch");
    varnol_set_close(set);
}

TEST_P(SetTest, ReadsIntoTheCallersBufferOnlyWhenItIsLargeEnough) {
    varnol_set* set = openBoth();
    ASSERT_NE(set, nullptr);
    // One byte short of the 5000 needed. The refused read still reports the full length, so a
    // caller can enlarge the buffer and call again, as the next lines do.
    std::string buffer(4999, '\0');
    size_t length = 0;
    EXPECT_EQ(varnol_set_read(set, "data\\b.txt", buffer.data(), buffer.size(), &length),
              VARNOL_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 5000u);
    buffer.resize(5000);
    ASSERT_EQ(varnol_set_read(set, "data\\b.txt", buffer.data(), buffer.size(), &length), VARNOL_OK);
    EXPECT_EQ(length, 5000u);
    EXPECT_EQ(buffer, kBase[1].second);
    EXPECT_EQ(varnol_set_read(set, "data\\none", buffer.data(), buffer.size(), &length), VARNOL_ERROR_NOT_FOUND);
    varnol_set_close(set);
}

TEST_P(SetTest, TwoHandlesOnTwoThreadsReadTheSameArchives) {
    // Both elements exist before the threads start and each thread writes just its own, so no lock
    // is needed. The main thread reads them after the joins.
    std::vector<std::string> results(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The index t is captured by value because the loop changes it while the threads run. Each
        // thread opens its own set and shares no handle.
        threads.emplace_back([&, t] {
            varnol_set* set = openBoth();
            if (set == nullptr) return;
            std::string text;
            for (int round = 0; round < 50; ++round) {
                for (const char* name : {"data\\a.txt", "data\\b.txt", "data\\d.txt"}) text += readAll(set, name);
            }
            varnol_set_close(set);
            results[t] = text;
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::string expected;
    for (int round = 0; round < 50; ++round) expected += "patched a" + kBase[1].second + "only in the patch";
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

TEST_P(SetTest, ExtractsAllOrOneEntryBelowTheFolder) {
    varnol_set* set = openBoth();
    ASSERT_NE(set, nullptr);
    std::filesystem::create_directory(directory / "all");
    // A null list of names with count 0 asks for everything. For the name held twice the patch's
    // contents reach the disk, and the backslashes in names become folders below the output
    // folder.
    ASSERT_EQ(varnol_set_extract(set, pathOf("all").c_str(), nullptr, 0, 0), VARNOL_OK);
    EXPECT_EQ(fileBytes(directory / "all" / "data" / "a.txt"), "patched a");
    EXPECT_EQ(fileBytes(directory / "all" / "data" / "sub" / "c.bin"), kBase[2].second);
    EXPECT_EQ(fileBytes(directory / "all" / "data" / "d.txt"), "only in the patch");

    std::filesystem::create_directory(directory / "one");
    const char* names[] = {"data\\b.txt"};
    ASSERT_EQ(varnol_set_extract(set, pathOf("one").c_str(), names, 1, 0), VARNOL_OK);
    EXPECT_EQ(fileBytes(directory / "one" / "data" / "b.txt"), kBase[1].second);
    EXPECT_FALSE(std::filesystem::exists(directory / "one" / "data" / "a.txt"));

    // Without overwrite an existing file is kept; with it, replaced.
    putFile(directory / "one" / "data" / "b.txt", "mine");
    // Keeping the existing file is not an error: the status is VARNOL_OK and just the message
    // tells of it. The last argument, 1 in the second call, asks for overwriting.
    EXPECT_EQ(varnol_set_extract(set, pathOf("one").c_str(), names, 1, 0), VARNOL_OK);
    EXPECT_EQ(fileBytes(directory / "one" / "data" / "b.txt"), "mine");
    EXPECT_STREQ(varnol_set_message(set), "data\\b.txt is exist.");
    EXPECT_EQ(varnol_set_extract(set, pathOf("one").c_str(), names, 1, 1), VARNOL_OK);
    EXPECT_EQ(fileBytes(directory / "one" / "data" / "b.txt"), kBase[1].second);

    const char* missing[] = {"data\\none"};
    // An unknown name and an output folder that does not exist give the same status. The folder is
    // not created by the call, which is why the test makes "all" and "one" beforehand.
    EXPECT_EQ(varnol_set_extract(set, pathOf("one").c_str(), missing, 1, 0), VARNOL_ERROR_NOT_FOUND);
    EXPECT_EQ(varnol_set_extract(set, pathOf("no-folder").c_str(), nullptr, 0, 0), VARNOL_ERROR_NOT_FOUND);
    varnol_set_close(set);
}

// The TEST_F and TEST cases that follow do not take the parameter and run once.
INSTANTIATE_TEST_SUITE_P(IndexVersions, SetTest, ::testing::Values(1, 2));

// Extracting into out, the first name climbs one level. The second goes into data, back to out and
// then one level above it. Both would land in the test's directory, where the test looks for them.
// The third has just a leading backslash, which is dropped, so it is extracted as out/rooted.txt.
TEST_F(LibraryTest, ExtractionNeverClimbsOutOfTheFolder) {
    ASSERT_EQ(writeArchive(directory / "evil.grf", 2,
                           {{"..\\outside.txt", "x"}, {"data\\..\\..\\up.txt", "y"}, {"\\rooted.txt", "z"}}),
              VARNOL_OK);
    const std::string path = pathOf("evil.grf");
    const char* paths[] = {path.c_str()};
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    varnol_set* set = nullptr;
    ASSERT_EQ(varnol_set_open(paths, 1, &callbacks, &set), VARNOL_OK);
    std::filesystem::create_directories(directory / "out");
    // One entry was written and two were refused, hence the partial status rather than an outright
    // failure.
    EXPECT_EQ(varnol_set_extract(set, pathOf("out").c_str(), nullptr, 0, 0), VARNOL_ERROR_PARTIAL);
    EXPECT_FALSE(std::filesystem::exists(directory / "outside.txt"));
    EXPECT_FALSE(std::filesystem::exists(directory / "up.txt"));
    EXPECT_EQ(fileBytes(directory / "out" / "rooted.txt"), "z");
    EXPECT_NE(lines.all().find("..\\outside.txt is not extracted: its name climbs out of the output directory."),
              std::string::npos)
        << lines.all();
    varnol_set_close(set);
}

TEST_F(LibraryTest, OpeningFailuresGiveTheirStatusAndTheProgramsWords) {
    putFile(directory / "text.grf", std::string(100, 'x'));
    const std::string missing = pathOf("missing.grf");
    const std::string text = pathOf("text.grf");
    struct Case {
        std::string path;
        varnol_status status;
        std::string words;
    };
    for (const Case& c : {Case{missing, VARNOL_ERROR_NOT_FOUND, "file " + missing + " not found."},
                          Case{text, VARNOL_ERROR_NOT_ARCHIVE, "file is not .grf file."}}) {
        Lines lines;
        const varnol_callbacks callbacks = lines.callbacks();
        const char* paths[] = {c.path.c_str()};
        // The handle starts out as a non-null pointer, so the null check below proves that a
        // failed open overwrites it.
        varnol_set* set = reinterpret_cast<varnol_set*>(&lines);
        EXPECT_EQ(varnol_set_open(paths, 1, &callbacks, &set), c.status) << c.path;
        EXPECT_EQ(set, nullptr);
        ASSERT_EQ(lines.lines.size(), 1u);
        EXPECT_EQ(lines.lines[0], c.words);
    }
    varnol_set* set = nullptr;
    // A null list is refused when the count is 1 but accepted when it is 0. A null place for the
    // handle is refused even with count 0.
    EXPECT_EQ(varnol_set_open(nullptr, 1, nullptr, &set), VARNOL_ERROR_ARGUMENT);
    EXPECT_EQ(varnol_set_open(nullptr, 0, nullptr, nullptr), VARNOL_ERROR_ARGUMENT);
    ASSERT_EQ(varnol_set_open(nullptr, 0, nullptr, &set), VARNOL_OK);  // an empty set, to add to
    EXPECT_EQ(varnol_set_entry_count(set), 0u);
    // A failed add leaves the set usable: its message can be read, and it still has to be closed.
    EXPECT_EQ(varnol_set_add(set, missing.c_str()), VARNOL_ERROR_NOT_FOUND);
    EXPECT_EQ(std::string(varnol_set_message(set)), "file " + missing + " not found.");
    varnol_entry entry{};
    EXPECT_EQ(varnol_set_entry(set, 0, &entry), VARNOL_ERROR_ARGUMENT);
    varnol_set_close(set);
}

TEST_F(LibraryTest, ADamagedIndexGivesTheEntriesBeforeTheDamage) {
    ASSERT_EQ(writeArchive(directory / "cut.grf", 1, {{"a", "first"}, {"b", "second"}}), VARNOL_OK);
    // The version-1 index is the last thing in the file: its last record loses its tail.
    std::string bytes = fileBytes(directory / "cut.grf");
    // Five bytes less cut into the second record and leave the first whole, so the index yields
    // "a" and stops at record 2.
    bytes.resize(bytes.size() - 5);
    putFile(directory / "cut.grf", bytes);
    const std::string path = pathOf("cut.grf");
    const char* paths[] = {path.c_str()};
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    varnol_set* set = nullptr;
    // The partial status still comes with a set, which the caller must close like one from a full
    // success.
    ASSERT_EQ(varnol_set_open(paths, 1, &callbacks, &set), VARNOL_ERROR_PARTIAL) << lines.all();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(lines.all(), "index of " + path + " is damaged at record 2. The rest of the index is ignored.\n");
    ASSERT_EQ(varnol_set_entry_count(set), 1u);
    char data[16];
    size_t length = 0;
    ASSERT_EQ(varnol_set_read(set, "a", data, sizeof data, &length), VARNOL_OK);
    EXPECT_EQ(std::string(data, length), "first");
    varnol_set_close(set);
}

TEST_F(LibraryTest, ADamagedEntryIsReportedAndTheOthersStillRead) {
    const std::string good(3000, 'g');
    ASSERT_EQ(writeArchive(directory / "d.grf", 2, {{"bad", std::string(3000, 'q')}, {"good", good}}), VARNOL_OK);
    const std::string path = pathOf("d.grf");
    const char* paths[] = {path.c_str()};
    varnol_set* set = nullptr;
    ASSERT_EQ(varnol_set_open(paths, 1, nullptr, &set), VARNOL_OK);
    // The entry's offset says where its stored bytes begin in the archive file, which is where the
    // damage is done.
    varnol_entry bad{};
    ASSERT_EQ(varnol_set_find(set, "bad", &bad), VARNOL_OK);
    varnol_set_close(set);
    // The deflated stream of "bad" loses its zlib header.
    std::string bytes = fileBytes(path);
    // The low four bits of a zlib stream's first byte name the compression method, and zlib
    // accepts just 8 there. A zero gives method 0, so inflating fails at the start.
    bytes[bad.offset] = 0;
    bytes[bad.offset + 1] = 0;
    putFile(path, bytes);

    ASSERT_EQ(varnol_set_open(paths, 1, nullptr, &set), VARNOL_OK);
    const unsigned char* data = nullptr;
    size_t length = 0;
    EXPECT_EQ(varnol_set_read_owned(set, "bad", &data, &length), VARNOL_ERROR_DAMAGED);
    // Searching backwards from position 0 can match just at the start, so this compares the
    // beginning of the message and leaves the zlib code after it open.
    EXPECT_EQ(std::string(varnol_set_message(set)).rfind("uncompress error. file bad, Zret = ", 0), 0u)
        << varnol_set_message(set);
    ASSERT_EQ(varnol_set_read_owned(set, "good", &data, &length), VARNOL_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), good);
    varnol_set_close(set);

    // Verification reports the bad entry through its status, its count and a message; the good
    // entry does not raise the count.
    varnol_u64 damaged = 0;
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    EXPECT_EQ(varnol_verify(paths, 1, &callbacks, &damaged), VARNOL_ERROR_DAMAGED);
    EXPECT_EQ(damaged, 1u);
    EXPECT_NE(lines.all().find(path + ": bad is damaged: it does not inflate"), std::string::npos) << lines.all();
}

TEST(LibraryNames, ConvertToAndFromUtf8) {
    const char stored[] = "data\\\xC7\xD1.txt";  // the Hangul syllable HAN in EUC-KR
    char buffer[64];
    size_t needed = 0;
    ASSERT_EQ(varnol_name_to_utf8(stored, buffer, sizeof buffer, &needed), VARNOL_OK);
    EXPECT_STREQ(buffer, "data\\\xED\x95\x9C.txt");
    // The needed size includes the closing zero. The two bytes of the syllable become three in
    // UTF-8, so the text is 5 + 3 + 4 = 12 bytes long and needs 13.
    EXPECT_EQ(needed, std::strlen(buffer) + 1);
    EXPECT_EQ(varnol_name_to_utf8(stored, buffer, 4, &needed), VARNOL_ERROR_BUFFER_TOO_SMALL);
    char back[64];
    ASSERT_EQ(varnol_name_from_utf8("data\\\xED\x95\x9C.txt", back, sizeof back, &needed), VARNOL_OK);
    EXPECT_STREQ(back, stored);
    // In EUC-KR both bytes of a two-byte character are 0xA1 or higher, so this pair is refused
    // instead of being replaced by something else.
    EXPECT_EQ(varnol_name_to_utf8("\x81\x41", buffer, sizeof buffer, &needed), VARNOL_ERROR_ARGUMENT);
}

TEST(LibraryVersion, TheRunningLibraryIsTheOneCompiledAgainst) {
    // The macros are fixed when the test is compiled, while varnol_version() answers from the
    // library that is running, so a mismatched pair shows up here.
    const std::string expected = std::to_string(VARNOL_VERSION_MAJOR) + "." + std::to_string(VARNOL_VERSION_MINOR) +
                                 "." + std::to_string(VARNOL_VERSION_PATCH);
    EXPECT_EQ(varnol_version(), expected);
}

TEST(LibraryStatus, EveryStatusHasItsOwnText) {
    // The set drops duplicates, so its size reaches the number of statuses just when no two share
    // a text. The loop relies on the statuses being consecutive from VARNOL_OK to
    // VARNOL_ERROR_PARTIAL; a status added after that one needs a new upper bound.
    std::set<std::string> texts;
    for (int status = VARNOL_OK; status <= VARNOL_ERROR_PARTIAL; ++status) {
        texts.insert(varnol_error_message(static_cast<varnol_status>(status)));
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(VARNOL_ERROR_PARTIAL) + 1);
    EXPECT_STREQ(varnol_error_message(static_cast<varnol_status>(99)), "unknown status");
}

}  // namespace

}  // namespace varnol
