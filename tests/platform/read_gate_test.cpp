// The read gate: readers share it, an updater holds it alone, and a holder
// waits for the others; the updaters' own lock neither waits for it nor
// keeps it from being taken. The file's cut to its old length is here too.
#include "platform/read_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform_fixture.h"

namespace varnol {

namespace {

// Starts a holder that enters the gate on another thread; entered() tells
// whether it got in.
class Waiter {
public:
    // The path is captured by value, so the thread keeps its own copy whatever becomes of the
    // caller's string. The result of enter() is stored in entered_ only once the call returns, so
    // a waiter that is still blocked reads as false.
    Waiter(const std::string& path, bool exclusive)
        : thread_([this, path, exclusive] { entered_ = gate_.enter(path, exclusive); }) {}
    // The join comes first because the thread still uses gate_ and entered_, and because
    // destroying a joinable std::thread ends the program. It lasts as long as enter() does, so
    // whoever blocks this waiter must have left the gate by now.
    ~Waiter() {
        if (thread_.joinable()) thread_.join();
    }
    // Returns as soon as the waiter is in, or after the whole wait if it is not. False does not
    // tell a blocked enter() from one that failed.
    bool enteredWithin(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!entered_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Read once more, so that an entry during the last sleep still counts.
        return entered_;
    }

private:
    platform::ReadGate gate_;
    std::atomic<bool> entered_{false};
    // Declared last so that it starts last: members are initialised in declaration order, and the
    // thread writes to the two above.
    std::thread thread_;
};

TEST(PlatformReadGate, ReadersShareItAndAnUpdaterHoldsItAlone) {
    PlatformScratch scratch;
    const std::string path = scratch.file("data.grf");
    writeText(path, "archive");
    const auto shortWait = std::chrono::milliseconds(200);
    const auto longWait = std::chrono::milliseconds(10000);
    struct Case {
        const char* label;
        bool heldExclusive;
        bool waiterExclusive;
        bool waits;
    };
    // A waiter is held up as soon as either side is exclusive; only two readers overlap.
    for (const Case& c : {Case{"reader beside a reader", false, false, false},
                          Case{"reader while an update runs", true, false, true},
                          Case{"updater while a reader reads", false, true, true},
                          Case{"updater while an update runs", true, true, true}}) {
        SCOPED_TRACE(c.label);
        platform::ReadGate held;
        ASSERT_TRUE(held.enter(path, c.heldExclusive)) << held.lastError();
        Waiter waiter(path, c.waiterExclusive);
        // Rows that must wait use up the full 200 ms here; the reader beside a reader gets in at
        // once.
        EXPECT_EQ(waiter.enteredWithin(shortWait), !c.waits);
        // This has to come before waiter is destroyed, or its join would wait for a gate that this
        // same thread holds.
        held.leave();
        EXPECT_TRUE(waiter.enteredWithin(longWait));
    }
}

TEST(PlatformReadGate, IsApartFromTheUpdatersLock) {
    PlatformScratch scratch;
    const std::string path = scratch.file("data.grf");
    writeText(path, "archive");
    platform::FileLock lock;
    ASSERT_EQ(lock.lock(path), platform::LockResult::locked);
    platform::ReadGate gate;
    ASSERT_TRUE(gate.enter(path, true));
    platform::FileLock other;
    EXPECT_EQ(other.lock(path), platform::LockResult::busy);
    lock.unlock();
    // The gate is still held exclusively here, so success shows that the earlier busy came from
    // the first FileLock alone.
    EXPECT_EQ(other.lock(path), platform::LockResult::locked) << "the gate does not hold the lock";
    // Reading and writing the file are not held up by the gate.
    platform::File file;
    ASSERT_TRUE(file.openForUpdate(path));
    EXPECT_TRUE(file.writeAt(0, "ARCH", 4));
    char bytes[7] = {};
    EXPECT_TRUE(file.readAt(0, bytes, 7));
    EXPECT_EQ(std::string(bytes, 7), "ARCHive");
}

TEST(PlatformReadGate, MissingFileIsReported) {
    PlatformScratch scratch;
    platform::ReadGate gate;
    EXPECT_FALSE(gate.enter(scratch.file("missing.grf"), false));
    EXPECT_NE(gate.lastError(), 0);
    EXPECT_FALSE(gate.isHeld());
}

TEST(PlatformFile, TruncateCutsAndCountsAsAWrite) {
    PlatformScratch scratch;
    const std::string path = scratch.file("data.grf");
    writeText(path, "archive and more");
    platform::File file;
    ASSERT_TRUE(file.openForUpdate(path));
    ASSERT_TRUE(file.truncate(7));
    uint64_t size = 0;
    ASSERT_TRUE(file.size(size));
    EXPECT_EQ(size, 7u);
    // With the injection on, the cut must fail just as a write would, and the size must stay 7.
    platform::injectWriteFailure(1);
    EXPECT_FALSE(file.truncate(3));
    EXPECT_TRUE(platform::injectedWriteFailureHappened());
    platform::injectWriteFailure(0);
    ASSERT_TRUE(file.size(size));
    EXPECT_EQ(size, 7u) << "a failed cut does nothing";
    int error = -1;
    EXPECT_TRUE(platform::flushFolderOf(path, error));
    EXPECT_EQ(error, 0);
}

}  // namespace

}  // namespace varnol
