// The archive writer on a device that refuses every write (POSIX's /dev/full).
#include <gtest/gtest.h>

#include "archive/archive_set.h"
#include "archive_fixture.h"

namespace {

TEST(ArchiveWriter, AFullDeviceIsReported) {
    ArchiveSet set;
    ASSERT_TRUE(set.createArchive("/dev/full", 0x200));
    const Bytes big(1 << 20, 7);
    testing::internal::CaptureStdout();
    set.addFile("a", big.data(), static_cast<uint32_t>(big.size()));
    EXPECT_FALSE(set.finishArchive());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("can not write /dev/full."), std::string::npos);
    EXPECT_FALSE(set.isWriting());
}

}  // namespace
