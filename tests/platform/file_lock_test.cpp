// The updaters' lock: one holder at a time, nobody else held up, and a
// file replaced under a held lock is a new file with a lock of its own.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform_fixture.h"

namespace varnol {

namespace {

TEST(PlatformFileLock, OneHolderAtATime) {
    PlatformScratch scratch;
    const std::string path = scratch.file("data.grf");
    writeText(path, "archive");
    platform::FileLock first;
    platform::FileLock second;
    ASSERT_EQ(first.lock(path), platform::LockResult::locked);
    EXPECT_TRUE(first.isLocked());
    EXPECT_EQ(second.lock(path), platform::LockResult::busy);
    EXPECT_FALSE(second.isLocked());
    // A moved lock is still held.
    platform::FileLock moved = std::move(first);
    EXPECT_FALSE(first.isLocked());
    EXPECT_EQ(second.lock(path), platform::LockResult::busy);
    moved.unlock();
    EXPECT_EQ(second.lock(path), platform::LockResult::locked);
    // Taking the lock again releases the one held before.
    EXPECT_EQ(second.lock(path), platform::LockResult::locked);
    EXPECT_EQ(moved.lock(path), platform::LockResult::busy);
}

TEST(PlatformFileLock, ReadersAndTheHoldersWritesAreNotHeldUp) {
    PlatformScratch scratch;
    const std::string path = scratch.file("data.grf");
    writeText(path, "0123456789");
    platform::FileLock lock;
    ASSERT_EQ(lock.lock(path), platform::LockResult::locked);

    platform::File writer;
    ASSERT_TRUE(writer.openForUpdate(path));
    ASSERT_TRUE(writer.writeAt(8, "ab", 2));
    ASSERT_TRUE(writer.close());
    platform::File reader;
    ASSERT_TRUE(reader.openForReading(path));
    char bytes[10];
    ASSERT_TRUE(reader.readAt(0, bytes, sizeof bytes));
    EXPECT_EQ(std::string(bytes, sizeof bytes), "01234567ab");
    std::string whole;
    EXPECT_TRUE(platform::readWholeFile(path, whole));
    EXPECT_EQ(whole, "01234567ab");
}

TEST(PlatformFileLock, MissingFileCannotBeLocked) {
    PlatformScratch scratch;
    platform::FileLock lock;
    EXPECT_EQ(lock.lock(scratch.file("missing.grf")), platform::LockResult::failed);
    EXPECT_EQ(lock.lastError(), ENOENT);
    EXPECT_FALSE(lock.isLocked());
}

// On POSIX the lock stays with the file it was taken on: once a new file has
// taken the name, the next updater locks that one. On Windows it stays with
// the name, held through the replacement until its holder lets it go.
TEST(PlatformFileLock, ReplacingTheLockedFileLeavesTheNewOneFree) {
    PlatformScratch scratch;
    const std::string path = scratch.file("aaa.act");
    writeText(path, "old");
    platform::FileLock holder;
    ASSERT_EQ(holder.lock(path), platform::LockResult::locked);
    int error = 0;
    ASSERT_TRUE(platform::replaceFileAtomically(path, "new", 3, error, &holder)) << error;
    EXPECT_EQ(readText(path), "new");
    platform::FileLock next;
#ifdef _WIN32
    EXPECT_TRUE(holder.isLocked());
    EXPECT_EQ(next.lock(path), platform::LockResult::busy);
    holder.unlock();
#endif
    EXPECT_EQ(next.lock(path), platform::LockResult::locked);
    EXPECT_EQ(scratch.names(), std::set<std::string>{"aaa.act"});
}

// Every spelling of a file's path takes the same lock.
TEST(PlatformFileLock, EverySpellingOfThePathTakesTheSameLock) {
    PlatformScratch scratch;
    const std::string path = scratch.file("data.grf");
    writeText(path, "archive");
    std::filesystem::create_directory(scratch.path() / "sub");
    platform::FileLock holder;
    ASSERT_EQ(holder.lock(path), platform::LockResult::locked);
    std::vector<std::string> spellings = {scratch.file("sub/../data.grf"), scratch.file("./data.grf")};
#ifdef _WIN32
    spellings.push_back(scratch.file("DATA.GRF"));
    spellings.push_back(scratch.file("sub\\..\\data.grf"));
#endif
    for (const std::string& spelling : spellings) {
        platform::FileLock other;
        EXPECT_EQ(other.lock(spelling), platform::LockResult::busy) << spelling;
    }
}

}  // namespace

}  // namespace varnol
