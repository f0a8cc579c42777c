// The archive writer and a device at the name (POSIX's /dev/full): it is
// never renamed over.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "app/console.h"
#include "archive/archive_set.h"
#include "archive/archive_writer.h"
#include "archive_fixture.h"

namespace varnol {

namespace {

TEST(ArchiveWriter, ADeviceIsNeverReplaced) {
    ArchiveWriter writer;
    EXPECT_FALSE(writer.create("/dev/full", 0x200));
    EXPECT_EQ(writer.lastError(), EINVAL);
    EXPECT_FALSE(writer.isWriting());
    struct stat info {};
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace

}  // namespace varnol
