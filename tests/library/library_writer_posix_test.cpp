// A writer whose every write fails: the device it was given stays.
#include <sys/stat.h>

#include "library/library_fixture.h"

namespace {

TEST(LibraryWriter, AFailedArchiveOnADeviceIsReportedAndTheDeviceStays) {
    struct stat before {};
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full here";
    Lines lines;
    const varnol_callbacks callbacks = lines.callbacks();
    varnol_writer* writer = nullptr;
    ASSERT_EQ(varnol_writer_create("/dev/full", 2, &callbacks, &writer), VARNOL_OK);
    const std::string data(200000, 'x');
    varnol_status status = varnol_writer_add(writer, "a", data.data(), data.size());
    if (status == VARNOL_OK) status = varnol_writer_finish(writer);
    else varnol_writer_discard(writer);
    EXPECT_EQ(status, VARNOL_ERROR_IO);
    EXPECT_EQ(lines.all(), "can not write /dev/full.\n");
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
}

}  // namespace
