/*
 * Runs merges, subtractions and repacks on small archives and checks the result by opening the
 * target again. Progress stands between the test and the library: it records what the progress
 * callback was told, can ask for a cancel at a chosen call and collects the messages. The tests
 * with a parameter run for a target of index version 1 and 2, while the patch or other archive is
 * version 2. Further tests cover refused arguments, a target that is already claimed for an
 * update, and the writer's own checks.
 */
#include "library/library_fixture.h"
#include "platform/file_lock.h"
#include "platform/update_claim.h"

namespace varnol {

namespace {

// The fill letter wraps round after 26 entries, so entry 26 holds 'a' again. The names stay
// different.
std::vector<NamedData> numbered(const std::string& prefix, int count, size_t size) {
    std::vector<NamedData> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back({prefix + std::to_string(100 + i), std::string(size, static_cast<char>('a' + i % 26))});
    }
    return entries;
}

// Opens the archive anew for each call, so the answer comes from the file as the last update left
// it. The bytes are copied before the set they were read from is closed. The markers tell an
// archive that does not open from an entry that cannot be read.
std::string readEntry(const std::string& archive, const char* name) {
    const char* paths[] = {archive.c_str()};
    varnol_set* set = nullptr;
    if (varnol_set_open(paths, 1, nullptr, &set) != VARNOL_OK) return "<not opened>";
    const unsigned char* data = nullptr;
    size_t length = 0;
    const varnol_status status = varnol_set_read_owned(set, name, &data, &length);
    std::string result = status == VARNOL_OK ? std::string(reinterpret_cast<const char*>(data), length) : "<none>";
    varnol_set_close(set);
    return result;
}

struct Progress {
    int calls = 0;
    int cancelAt = 0;  // 0: never
    varnol_u64 lastDone = 0;
    varnol_u64 lastTotal = 0;
    Lines lines;
    varnol_callbacks callbacks() {
        varnol_callbacks result{};
        result.context = this;
        // A result other than 0 asks the library to stop. Once the count has reached cancelAt the
        // answer stays 1, so a further call would be told to stop as well.
        result.progress = [](void* context, varnol_u64 done, varnol_u64 total) {
            auto& self = *static_cast<Progress*>(context);
            ++self.calls;
            self.lastDone = done;
            self.lastTotal = total;
            return self.cancelAt != 0 && self.calls >= self.cancelAt ? 1 : 0;
        };
        // The context is this Progress and not its Lines member, so the callback made by Lines
        // cannot be used here.
        result.message = [](void* context, const char* line) {
            static_cast<Progress*>(context)->lines.lines.push_back(line);
        };
        return result;
    }
};

class UpdateTest : public LibraryTest, public ::testing::WithParamInterface<int> {};

TEST_P(UpdateTest, AMergePutsThePatchInAndReportsProgress) {
    ASSERT_EQ(writeArchive(directory / "t.grf", GetParam(), numbered("data\\t", 5, 700)), VARNOL_OK);
    ASSERT_EQ(writeArchive(directory / "p.gpf", 2, {{"data\\t100", "new"}, {"data\\x", "added"}}), VARNOL_OK);
    Progress progress;
    const varnol_callbacks callbacks = progress.callbacks();
    ASSERT_EQ(varnol_merge(pathOf("p.gpf").c_str(), pathOf("t.grf").c_str(), &callbacks), VARNOL_OK);
    // Progress is counted in entries of the patch, which are two here, and not in entries of the
    // target.
    EXPECT_EQ(progress.lastDone, 2u);
    EXPECT_EQ(progress.lastTotal, 2u);
    EXPECT_EQ(readEntry(pathOf("t.grf"), "data\\t100"), "new");
    EXPECT_EQ(readEntry(pathOf("t.grf"), "data\\x"), "added");
    // The patch does not name this entry, so it keeps its contents: the fifth one is filled with
    // 'e'.
    EXPECT_EQ(readEntry(pathOf("t.grf"), "data\\t104"), std::string(700, 'e'));
}

TEST_P(UpdateTest, ACancelMidMergeLeavesTheArchiveByteForByteAsItWas) {
    ASSERT_EQ(writeArchive(directory / "t.grf", GetParam(), numbered("data\\t", 5, 700)), VARNOL_OK);
    ASSERT_EQ(writeArchive(directory / "p.gpf", 2, numbered("data\\t", 8, 900)), VARNOL_OK);
    const std::string before = fileBytes(directory / "t.grf");
    Progress progress;
    progress.cancelAt = 4;  // three entries are placed first
    const varnol_callbacks callbacks = progress.callbacks();
    EXPECT_EQ(varnol_merge(pathOf("p.gpf").c_str(), pathOf("t.grf").c_str(), &callbacks), VARNOL_ERROR_CANCELLED);
    // No progress call follows the one that asked for the cancel. By then some of the patch had
    // been written, so the unchanged bytes and the absent journal show that it was taken back.
    EXPECT_EQ(progress.calls, 4);
    EXPECT_TRUE(fileBytes(directory / "t.grf") == before);
    EXPECT_FALSE(std::filesystem::exists(pathOf("t.grf") + "-journal"));
    EXPECT_EQ(progress.lines.all(), pathOf("t.grf") +
                               " is as it was before: the update stopped and what it had written was put back.\n");
}

TEST_P(UpdateTest, ACancelAtTheLastStepComesTooLateAndTheMergeIsDone) {
    ASSERT_EQ(writeArchive(directory / "t.grf", GetParam(), numbered("data\\t", 3, 700)), VARNOL_OK);
    ASSERT_EQ(writeArchive(directory / "p.gpf", 2, {{"data\\t100", "new"}, {"data\\t101", "newer"}}), VARNOL_OK);
    Progress progress;
    progress.cancelAt = 2;  // the progress of the last entry
    const varnol_callbacks callbacks = progress.callbacks();
    // The patch has two entries, so the second call reports the last one. The request to stop no
    // longer counts, and the status is VARNOL_OK rather than cancelled.
    EXPECT_EQ(varnol_merge(pathOf("p.gpf").c_str(), pathOf("t.grf").c_str(), &callbacks), VARNOL_OK);
    EXPECT_EQ(readEntry(pathOf("t.grf"), "data\\t101"), "newer");
}

TEST_P(UpdateTest, ACancelledSubtractionChangesNothing) {
    ASSERT_EQ(writeArchive(directory / "t.grf", GetParam(), numbered("data\\t", 4, 100)), VARNOL_OK);
    ASSERT_EQ(writeArchive(directory / "o.grf", 2, numbered("data\\t", 4, 100)), VARNOL_OK);
    const std::string before = fileBytes(directory / "t.grf");
    Progress progress;
    progress.cancelAt = 2;
    const varnol_callbacks callbacks = progress.callbacks();
    // It starts at 9 so that the 0 below proves the call sets the count even when it is cancelled.
    varnol_u64 removed = 9;
    EXPECT_EQ(varnol_subtract(pathOf("t.grf").c_str(), pathOf("o.grf").c_str(), 1, &callbacks, &removed),
              VARNOL_ERROR_CANCELLED);
    EXPECT_EQ(removed, 0u);
    EXPECT_TRUE(fileBytes(directory / "t.grf") == before);
}

TEST_P(UpdateTest, SubtractRemovesWhatTheOtherHoldsByNameOrByContents) {
    struct Case {
        int mode;
        varnol_u64 removed;
        bool keepsDifferent;
    };
    // Mode 1 goes by name and takes out "same" and "different", two entries. Mode 2 also wants
    // equal contents: "different" holds d1 here and d2 there, so it stays and one entry goes. The
    // entry "mine" is in neither case touched.
    for (const Case& c : {Case{1, 2, false}, Case{2, 1, true}}) {
        // Both archives are written again for each case, because the subtraction before has
        // already changed the target.
        ASSERT_EQ(writeArchive(directory / "t.grf", GetParam(), {{"same", "s"}, {"different", "d1"}, {"mine", "m"}}),
                  VARNOL_OK);
        ASSERT_EQ(writeArchive(directory / "o.grf", 2, {{"same", "s"}, {"different", "d2"}}), VARNOL_OK);
        varnol_u64 removed = 99;
        ASSERT_EQ(varnol_subtract(pathOf("t.grf").c_str(), pathOf("o.grf").c_str(), c.mode, nullptr, &removed),
                  VARNOL_OK);
        EXPECT_EQ(removed, c.removed) << "mode " << c.mode;
        EXPECT_EQ(readEntry(pathOf("t.grf"), "same"), "<none>");
        EXPECT_EQ(readEntry(pathOf("t.grf"), "different"), c.keepsDifferent ? "d1" : "<none>");
        EXPECT_EQ(readEntry(pathOf("t.grf"), "mine"), "m");
    }
    EXPECT_EQ(varnol_subtract(pathOf("t.grf").c_str(), pathOf("o.grf").c_str(), 3, nullptr, nullptr),
              VARNOL_ERROR_ARGUMENT);
}

TEST_P(UpdateTest, ARepackDropsWhatAMergeLeftBehind) {
    // Bytes that do not compress, so that the copy takes several steps.
    std::string noise(3u << 20, '\0');
    // A linear congruential generator with a fixed start, so the noise is the same on each run.
    // The unsigned arithmetic wraps at 32 bits by definition, and the top eight bits are used
    // because the low ones repeat after short periods.
    uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    std::vector<NamedData> base = numbered("data\\t", 4, 5000);
    base.push_back({"data\\noise", noise});
    ASSERT_EQ(writeArchive(directory / "t.grf", GetParam(), base), VARNOL_OK);
    ASSERT_EQ(writeArchive(directory / "p.gpf", 2, numbered("data\\t", 4, 6000)), VARNOL_OK);
    ASSERT_EQ(varnol_merge(pathOf("p.gpf").c_str(), pathOf("t.grf").c_str(), nullptr), VARNOL_OK);
    // The merge replaced four entries and their old data still takes up room in the file. The size
    // is noted here so that the repack can be seen to give it back.
    const auto merged = std::filesystem::file_size(directory / "t.grf");
    Progress progress;
    const varnol_callbacks callbacks = progress.callbacks();
    ASSERT_EQ(varnol_repack(pathOf("t.grf").c_str(), 0, &callbacks), VARNOL_OK);
    // Counted in bytes of the new archive's data.
    EXPECT_GE(progress.calls, 2);
    // The noise alone is 3 MiB and does not shrink when compressed, so the total must be larger
    // than that.
    EXPECT_GT(progress.lastTotal, varnol_u64{3u << 20});
    EXPECT_LE(progress.lastDone, progress.lastTotal);
    EXPECT_LT(std::filesystem::file_size(directory / "t.grf"), merged);
    EXPECT_EQ(readEntry(pathOf("t.grf"), "data\\t102"), std::string(6000, 'c'));
    EXPECT_TRUE(readEntry(pathOf("t.grf"), "data\\noise") == noise);
    const std::string path = pathOf("t.grf");
    const char* paths[] = {path.c_str()};
    // It starts at 7 so that the 0 below can come just from the call.
    varnol_u64 damaged = 7;
    EXPECT_EQ(varnol_verify(paths, 1, nullptr, &damaged), VARNOL_OK);
    EXPECT_EQ(damaged, 0u);
}

INSTANTIATE_TEST_SUITE_P(IndexVersions, UpdateTest, ::testing::Values(1, 2));

TEST_F(LibraryTest, UpdatesRefuseWhatTheyCannotDo) {
    ASSERT_EQ(writeArchive(directory / "t.grf", 2, {{"a", "a"}}), VARNOL_OK);
    putFile(directory / "x.pak", std::string(64, '\0'));
    putFile(directory / "text.grf", std::string(64, 'x'));
    const std::string target = pathOf("t.grf");
    struct Case {
        const char* what;
        varnol_status status;
        varnol_status expected;
    };
    // The calls run in order while the array is being filled, and the loop compares them
    // afterwards, so one wrong status does not hide the others. The target serves as the patch in
    // some calls and as the archive to change in others, and the last check shows that its entry
    // survived them all.
    const Case cases[] = {
        {"merge of a missing patch", varnol_merge(pathOf("none.gpf").c_str(), target.c_str(), nullptr),
         VARNOL_ERROR_NOT_FOUND},
        {"merge into a missing archive", varnol_merge(target.c_str(), pathOf("none.grf").c_str(), nullptr),
         VARNOL_ERROR_NOT_FOUND},
        {"merge into a text file", varnol_merge(target.c_str(), pathOf("text.grf").c_str(), nullptr),
         VARNOL_ERROR_NOT_ARCHIVE},
        {"repack of a PAK", varnol_repack(pathOf("x.pak").c_str(), 0, nullptr), VARNOL_ERROR_UNSUPPORTED},
        {"merge without names", varnol_merge(nullptr, target.c_str(), nullptr), VARNOL_ERROR_ARGUMENT},
        {"verify of nothing", varnol_verify(nullptr, 0, nullptr, nullptr), VARNOL_ERROR_ARGUMENT},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
    EXPECT_EQ(readEntry(target, "a"), "a");
}

TEST_F(LibraryTest, AnArchiveAnotherUpdaterHoldsIsBusy) {
    ASSERT_EQ(writeArchive(directory / "t.grf", 2, {{"a", "a"}}), VARNOL_OK);
    ASSERT_EQ(writeArchive(directory / "p.gpf", 2, {{"a", "b"}}), VARNOL_OK);
    platform::FileLock lock;
    int error = 0;
    // The claim is taken in this same process, and the merge and repack below are still turned
    // away as if another program held it.
    ASSERT_EQ(platform::claimForUpdate(pathOf("t.grf"), lock, error), platform::ClaimResult::claimed);
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    EXPECT_EQ(varnol_merge(pathOf("p.gpf").c_str(), pathOf("t.grf").c_str(), &callbacks), VARNOL_ERROR_BUSY);
    EXPECT_EQ(lines.all(), pathOf("t.grf") + " is busy: another program is updating it. Nothing is changed.\n");
    EXPECT_EQ(varnol_repack(pathOf("t.grf").c_str(), 0, nullptr), VARNOL_ERROR_BUSY);
    // Assigning an empty lock lets go of the claim, and the same merge then succeeds.
    lock = platform::FileLock();
    EXPECT_EQ(varnol_merge(pathOf("p.gpf").c_str(), pathOf("t.grf").c_str(), nullptr), VARNOL_OK);
    EXPECT_EQ(readEntry(pathOf("t.grf"), "a"), "b");
}

TEST_F(LibraryTest, TheWriterChecksItsArgumentsAndADiscardLeavesNoFile) {
    varnol_writer* writer = nullptr;
    EXPECT_EQ(varnol_writer_create(pathOf("v3.grf").c_str(), 3, nullptr, &writer), VARNOL_ERROR_ARGUMENT);
    EXPECT_EQ(writer, nullptr);
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    // The folders in this path do not exist, so the file cannot be created. The call gives an I/O
    // status and one message line.
    EXPECT_EQ(varnol_writer_create(pathOf("no/such/folder.grf").c_str(), 2, &callbacks, &writer), VARNOL_ERROR_IO);
    EXPECT_EQ(lines.all(), "can not create " + pathOf("no/such/folder.grf") + ".\n");
    ASSERT_EQ(varnol_writer_create(pathOf("w.grf").c_str(), 2, nullptr, &writer), VARNOL_OK);
    // An empty name is refused, and so is null data with a length of 1. Neither ends the writer:
    // the next add still succeeds.
    EXPECT_EQ(varnol_writer_add(writer, "", "x", 1), VARNOL_ERROR_ARGUMENT);
    EXPECT_EQ(varnol_writer_add(writer, "a", nullptr, 1), VARNOL_ERROR_ARGUMENT);
    ASSERT_EQ(varnol_writer_add(writer, "a", "x", 1), VARNOL_OK);
    // Discarding takes the place of finish and ends the writer. The archive's name must then be
    // absent although an entry had been added.
    varnol_writer_discard(writer);
    EXPECT_FALSE(std::filesystem::exists(directory / "w.grf"));
}

}  // namespace

}  // namespace varnol
