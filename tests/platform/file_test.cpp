// The file object of platform/: reads and writes at positions, the ways a
// file is opened or created, and the reasons it is not.
#include "platform/file.h"
#include "platform/file_create.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform_fixture.h"

namespace varnol {

namespace {

using platform::CreateMode;
using platform::File;

TEST(PlatformFile, ReadsAndWritesAtPositions) {
    PlatformScratch scratch;
    const std::string path = scratch.file("a.bin");
    File file;
    ASSERT_TRUE(file.create(path, CreateMode::replace));
    ASSERT_TRUE(file.writeAt(0, "hello", 5));
    // Writing at 10 when the file has 5 bytes leaves bytes 5 to 9 as the gap and makes the size 10
    // + 1 = 11.
    ASSERT_TRUE(file.writeAt(10, "x", 1));  // the gap reads as zeros
    uint64_t size = 0;
    ASSERT_TRUE(file.size(size));
    EXPECT_EQ(size, 11u);
    char buffer[8] = {};
    ASSERT_TRUE(file.readAt(8, buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), std::string("\0\0x", 3));
    // Bytes 9 to 13 are asked for but the file ends after byte 10. A short read is a failure with
    // no error code, which is how a caller tells the end of the file from a system error.
    EXPECT_FALSE(file.readAt(9, buffer, 5));  // the file ends first
    EXPECT_EQ(file.lastError(), 0);
    EXPECT_TRUE(file.flush());
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.isOpen());
    // The length is passed because the text holds NULs, at which a plain literal would be cut.
    EXPECT_EQ(readText(path), std::string("hello\0\0\0\0\0x", 11));

    ASSERT_TRUE(file.openForReading(path));
    ASSERT_TRUE(file.readAt(1, buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "ello");
    // The object still has the file open for reading; opening again needs no close first. Opening
    // for update keeps the contents, so only the first letter changes.
    ASSERT_TRUE(file.openForUpdate(path));
    ASSERT_TRUE(file.writeAt(0, "J", 1));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(readText(path).substr(0, 5), "Jello");
}

TEST(PlatformFile, CreatingEmptiesOrRefusesAnExistingFile) {
    PlatformScratch scratch;
    const std::string path = scratch.file("old.txt");
    writeText(path, "old contents");
    File file;
    // The refusal must come before anything is emptied, as the unchanged contents below show.
    EXPECT_FALSE(file.create(path, CreateMode::newOnly));
    EXPECT_EQ(file.lastError(), EEXIST);
    EXPECT_EQ(readText(path), "old contents");
    for (const CreateMode mode : {CreateMode::replace, CreateMode::replaceNotFollowing}) {
        // Written again in each round, since the mode tried before has emptied the file.
        writeText(path, "old contents");
        ASSERT_TRUE(file.create(path, mode));
        // A value other than 0, so that the check shows the size was really reported.
        uint64_t size = 99;
        ASSERT_TRUE(file.size(size));
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(file.close());
        EXPECT_EQ(readText(path), "");
    }
}

TEST(PlatformFile, FailuresToOpenTellTheirReason) {
    PlatformScratch scratch;
    std::filesystem::create_directory(scratch.path() / "dir");
    const std::string missing = scratch.file("missing.bin");
    const std::string directory = scratch.file("dir");
    // Each case gets a File of its own below, so an error left by one can not pass for that of the
    // next. The directory cases matter because POSIX itself lets a directory be opened for
    // reading; here the opening must already fail with EISDIR.
    const struct {
        const char* what;
        std::function<bool(File&)> open;
        int error;
    } cases[] = {
        {"read a missing file", [&](File& f) { return f.openForReading(missing); }, ENOENT},
        {"update a missing file", [&](File& f) { return f.openForUpdate(missing); }, ENOENT},
        {"read a directory", [&](File& f) { return f.openForReading(directory); }, EISDIR},
        {"update a directory", [&](File& f) { return f.openForUpdate(directory); }, EISDIR},
        {"create in a missing directory",
         [&](File& f) { return f.create(scratch.file("nowhere/a.bin"), CreateMode::replace); }, ENOENT},
    };
    for (const auto& c : cases) {
        File file;
        EXPECT_FALSE(c.open(file)) << c.what;
        EXPECT_EQ(file.lastError(), c.error) << c.what;
        EXPECT_FALSE(file.isOpen()) << c.what;
    }
    // None of the failed attempts may have created a file.
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"dir"}));
}

// Every write-type operation can be made to fail, as on a broken disk; the
// failure is reported as EIO and the write does nothing.
TEST(PlatformFile, InjectedWriteFailuresAreReported) {
    PlatformScratch scratch;
    const std::string path = scratch.file("a.bin");
    // Operation 1 is the write, 2 the flush and 3 the close. With n = 1 the write fails and the
    // flush is skipped, so the close is operation 2 and succeeds; with n = 2 only the flush fails;
    // with n = 3 only the close does.
    for (uint64_t n = 1; n <= 3; ++n) {
        File file;
        ASSERT_TRUE(file.create(path, CreateMode::replace));
        // Set after the file is created, so that creating it does not use up one of the counted
        // operations.
        platform::injectWriteFailure(n);
        const bool written = file.writeAt(0, "data", 4);
        const bool flushed = written && file.flush();
        const bool closed = file.close();
        // Asked before the injection is turned off in the next line.
        const bool happened = platform::injectedWriteFailureHappened();
        platform::injectWriteFailure(0);
        EXPECT_TRUE(happened) << n;
        // For n = 1 and 2 the close succeeds after the failure, so a successful close must not
        // clear the earlier error.
        EXPECT_EQ(file.lastError(), EIO) << n;
        EXPECT_EQ(written, n != 1) << n;
        EXPECT_EQ(flushed, n > 2) << n;
        EXPECT_EQ(closed, n != 3) << n;
        // Only a failed write leaves the file empty; after a failed flush or close the data can
        // still be read back.
        EXPECT_EQ(readText(path), n == 1 ? "" : "data") << n;
    }
}

// A whole file written at once: created or refused by the mode, and on a
// failed write or close removed again, with the failure's reason.
TEST(PlatformWholeFile, WritesRefusesOrLeavesNothing) {
    using platform::WholeFileWrite;
    // The write is operation 1 and the close operation 2. In the last case the old file is lost as
    // well: unlike replaceFileAtomically, writeWholeFile does not bring back what it was replacing
    // when the new data fails.
    const struct {
        const char* what;
        bool existing;    // "old" is at the name before
        bool replace;     // replaceExisting
        uint64_t failAt;  // the write operation made to fail, 0 none
        WholeFileWrite outcome;
        int error;
        const char* left;  // the file afterwards, null when there is none
    } cases[] = {
        {"a new file", false, false, 0, WholeFileWrite::written, 0, "data"},
        {"a new file, replacing", false, true, 0, WholeFileWrite::written, 0, "data"},
        {"an existing file replaced", true, true, 0, WholeFileWrite::written, 0, "data"},
        {"an existing file kept", true, false, 0, WholeFileWrite::notCreated, EEXIST, "old"},
        {"the data fails", false, false, 1, WholeFileWrite::notWritten, EIO, nullptr},
        {"the close fails", false, true, 2, WholeFileWrite::notWritten, EIO, nullptr},
        {"the data over an old file fails", true, true, 1, WholeFileWrite::notWritten, EIO, nullptr},
    };
    for (const auto& c : cases) {
        // A new directory for each case, so that the names found afterwards come from this case
        // alone.
        PlatformScratch scratch;
        const std::string path = scratch.file("out.bin");
        if (c.existing) writeText(path, "old");
        int error = -1;
        // Set only once the old file is in place; 0 lets every operation succeed.
        platform::injectWriteFailure(c.failAt);
        const WholeFileWrite outcome = platform::writeWholeFile(path, c.replace, "data", 4, error);
        platform::injectWriteFailure(0);
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // The whole listing is compared, not just the one file, so a stray file under another name
        // would show too.
        if (c.left != nullptr) {
            EXPECT_EQ(scratch.names(), (std::set<std::string>{"out.bin"})) << c.what;
            EXPECT_EQ(readText(path), c.left) << c.what;
        } else {
            EXPECT_TRUE(scratch.names().empty()) << c.what;
        }
    }
    // A missing directory is reported as notCreated, not notWritten: the failure comes before
    // there is a file to write or to remove, even when replacing is allowed.
    PlatformScratch scratch;
    int error = 0;
    EXPECT_EQ(platform::writeWholeFile(scratch.file("nowhere/a.bin"), true, "x", 1, error),
              WholeFileWrite::notCreated);
    EXPECT_EQ(error, ENOENT);
}

// A file that takes its name only once complete: created, refused or
// replaced by the mode; a failed write or close leaves nothing new in the
// folder, and what was at the name before stays as it was.
TEST(PlatformCompleteFile, AppearsWholeOrNotAtAll) {
    using platform::WholeFileWrite;
    const struct {
        const char* what;
        bool existing;    // "old" is at the name before
        bool replace;     // replaceExisting
        uint64_t failAt;  // the write operation made to fail, 0 none
        WholeFileWrite outcome;
        int error;
        const char* left;  // the file afterwards, null when there is none
    } cases[] = {
        {"a new file", false, false, 0, WholeFileWrite::written, 0, "data"},
        {"a new file, replacing", false, true, 0, WholeFileWrite::written, 0, "data"},
        {"an existing file replaced", true, true, 0, WholeFileWrite::written, 0, "data"},
        {"an existing file kept", true, false, 0, WholeFileWrite::notCreated, EEXIST, "old"},
        {"the data fails", false, false, 1, WholeFileWrite::notWritten, EIO, nullptr},
        {"the close fails", false, true, 2, WholeFileWrite::notWritten, EIO, nullptr},
        {"the data over an old file fails", true, true, 1, WholeFileWrite::notWritten, EIO, "old"},
        {"the close over an old file fails", true, false, 2, WholeFileWrite::notWritten, EIO, "old"},
    };
    for (const auto& c : cases) {
        PlatformScratch scratch;
        const std::string path = scratch.file("out.bin");
        if (c.existing) writeText(path, "old");
        int error = -1;
        platform::injectWriteFailure(c.failAt);
        const WholeFileWrite outcome = platform::writeCompleteFile(path, c.replace, "data", 4, error);
        platform::injectWriteFailure(0);
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        if (c.left != nullptr) {
            EXPECT_EQ(scratch.names(), (std::set<std::string>{"out.bin"})) << c.what;
            EXPECT_EQ(readText(path), c.left) << c.what;
        } else {
            EXPECT_TRUE(scratch.names().empty()) << c.what;
        }
    }
    PlatformScratch scratch;
    int error = 0;
    EXPECT_EQ(platform::writeCompleteFile(scratch.file("nowhere/a.bin"), true, "x", 1, error),
              WholeFileWrite::notCreated);
    EXPECT_EQ(error, ENOENT);
    ASSERT_TRUE(platform::makeRealDirectory(scratch.file("folder")));
    for (const bool replace : {false, true}) {
        EXPECT_EQ(platform::writeCompleteFile(scratch.file("folder"), replace, "x", 1, error),
                  WholeFileWrite::notCreated);
        EXPECT_EQ(error, replace ? EISDIR : EEXIST);
    }
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"folder"}));
}

}  // namespace

}  // namespace varnol
