// A merge whose process dies half-way: the next user of the archive finds it
// as it was.
#include <sys/wait.h>
#include <unistd.h>

#include "library/library_fixture.h"

namespace varnol {

namespace {

// Forks a child that starts a merge and ends itself from the progress callback, then checks in the
// parent that the next open or repack puts the target back from its journal. Both tests build a
// five-entry target and a version 2 patch of eight entries with the helper below, and call it
// again later for the expected contents. Names count up from data\100 and the fill letter counts
// up from the base, so numbered(5, 700, 'a') ends with data\104 holding 700 times 'e'. The child
// must be waited for before the parent looks at the files.
std::vector<NamedData> numbered(int count, size_t size, char base) {
    std::vector<NamedData> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back({"data\\" + std::to_string(100 + i), std::string(size, static_cast<char>(base + i))});
    }
    return entries;
}

class CrashTest : public LibraryTest, public ::testing::WithParamInterface<int> {};

TEST_P(CrashTest, AMergeKilledHalfWayLeavesTheArchiveAsItWas) {
    // The patch shares its first five names with the target and brings three more, so the merge
    // has both entries to replace and entries to add.
    ASSERT_EQ(writeArchive(directory / "t.grf", GetParam(), numbered(5, 700, 'a')), VARNOL_OK);
    ASSERT_EQ(writeArchive(directory / "p.gpf", 2, numbered(8, 900, 'A')), VARNOL_OK);
    const std::string before = fileBytes(directory / "t.grf");
    const std::string target = pathOf("t.grf");
    const std::string patch = pathOf("p.gpf");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The fourth progress step comes after three entries were placed:
        // the process ends there, with no clean-up at all.
        varnol_callbacks callbacks{};
        // The lambda captures nothing, so it converts to the plain function pointer that the C
        // interface takes. _exit runs no destructors, so the child never reaches TearDown and the
        // directory stays for the parent.
        callbacks.progress = [](void*, varnol_u64 done, varnol_u64) -> int {
            if (done == 4) _exit(42);
            return 0;
        };
        varnol_merge(patch.c_str(), target.c_str(), &callbacks);
        // A child that gets this far ends with 0 instead of 42, which tells the parent that the
        // merge was never cut short.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 42);

    // The next reader puts it back from its journal, byte for byte.
    ASSERT_TRUE(std::filesystem::exists(target + "-journal")) << "the merge had not changed the archive yet";
    const char* paths[] = {target.c_str()};
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    varnol_set* reader = nullptr;
    ASSERT_EQ(varnol_set_open(paths, 1, &callbacks, &reader), VARNOL_OK);
    varnol_set_close(reader);
    EXPECT_EQ(lines.all(), target + " is put back as it was before an interrupted update.\n");
    EXPECT_FALSE(std::filesystem::exists(target + "-journal"));
    EXPECT_TRUE(fileBytes(directory / "t.grf") == before);
    // The second open has no journal left to deal with and reads the restored entries back through
    // the index.
    varnol_set* set = nullptr;
    ASSERT_EQ(varnol_set_open(paths, 1, nullptr, &set), VARNOL_OK);
    for (const NamedData& entry : numbered(5, 700, 'a')) {
        const unsigned char* data = nullptr;
        size_t length = 0;
        ASSERT_EQ(varnol_set_read_owned(set, entry.first.c_str(), &data, &length), VARNOL_OK);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), entry.second);
    }
    EXPECT_EQ(varnol_set_entry_count(set), 5u);
    varnol_set_close(set);
}

TEST_P(CrashTest, ARepackFirstPutsBackWhatAKilledMergeLeft) {
    ASSERT_EQ(writeArchive(directory / "t.grf", GetParam(), numbered(5, 700, 'a')), VARNOL_OK);
    ASSERT_EQ(writeArchive(directory / "p.gpf", 2, numbered(8, 900, 'A')), VARNOL_OK);
    const std::string target = pathOf("t.grf");
    const std::string patch = pathOf("p.gpf");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        varnol_callbacks callbacks{};
        callbacks.progress = [](void*, varnol_u64 done, varnol_u64) -> int {
            if (done == 4) _exit(42);
            return 0;
        };
        varnol_merge(patch.c_str(), target.c_str(), &callbacks);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42);
    ASSERT_TRUE(std::filesystem::exists(target + "-journal"));

    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    // Here no reader comes in between, so the repack itself must do the restoring. The contents
    // are compared entry by entry rather than byte for byte, because a repack writes the archive
    // anew.
    EXPECT_EQ(varnol_repack(target.c_str(), 0, &callbacks), VARNOL_OK) << lines.all();
    EXPECT_EQ(lines.all(), target + " is put back as it was before an interrupted update.\n");
    EXPECT_FALSE(std::filesystem::exists(target + "-journal"));
    const char* paths[] = {target.c_str()};
    varnol_set* set = nullptr;
    ASSERT_EQ(varnol_set_open(paths, 1, nullptr, &set), VARNOL_OK);
    EXPECT_EQ(varnol_set_entry_count(set), 5u);
    for (const NamedData& entry : numbered(5, 700, 'a')) {
        const unsigned char* data = nullptr;
        size_t length = 0;
        ASSERT_EQ(varnol_set_read_owned(set, entry.first.c_str(), &data, &length), VARNOL_OK);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), entry.second);
    }
    varnol_set_close(set);
}

// The parameter is the index version of the target; the patch stays at version 2 in both runs.
INSTANTIATE_TEST_SUITE_P(IndexVersions, CrashTest, ::testing::Values(1, 2));

}  // namespace

}  // namespace varnol
