// A writer whose every write fails: the device it was given stays.
#include <sys/stat.h>

#include "library/library_fixture.h"

namespace varnol {

namespace {

TEST(LibraryWriter, AFailedArchiveOnADeviceIsReportedAndTheDeviceStays) {
    struct stat before {};
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full here";
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    varnol_writer* writer = nullptr;
    // A new archive is written beside its name and renamed into place when
    // complete: a device at that name is refused before anything is written.
    EXPECT_EQ(varnol_writer_create("/dev/full", 2, &callbacks, &writer), VARNOL_ERROR_IO);
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(lines.all(), "can not create /dev/full.\n");
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
}

}  // namespace

}  // namespace varnol
