// An archive opened for update is locked from before its index is read until
// its set ends; one another updater holds is reported and not opened.
#include <gtest/gtest.h>

#include <vector>

#include "archive/archive_set.h"
#include "archive_fixture.h"
#include "platform/file_lock.h"

namespace varnol {

namespace {

struct Recorded {
    std::vector<ReportKind> kinds;
};

Reporter recorderFor(Recorded& recorded) {
    Reporter reporter;
    reporter.context = &recorded;
    reporter.report = [](void* context, const Report& event) {
        static_cast<Recorded*>(context)->kinds.push_back(event.kind);
    };
    return reporter;
}

TEST(OpenForUpdate, HoldsTheLockUntilTheSetEnds) {
    TempDir dir;
    const std::string path = dir.file("data.grf");
    writeFileBytes(path, buildVersion2Archive({version2Entry("data\\a.txt", bytesOf("a"), 1)}));
    platform::FileLock other;
    {
        ArchiveSet set;
        ASSERT_EQ(set.openArchiveForUpdate(path.c_str()), OpenResult::opened);
        EXPECT_EQ(set.entryCount(), 1);
        EXPECT_EQ(other.lock(path), platform::LockResult::busy);
        // Readers are not held up.
        ArchiveSet reader;
        EXPECT_EQ(reader.openArchive(path.c_str()), OpenResult::opened);
    }
    EXPECT_EQ(other.lock(path), platform::LockResult::locked);
}

TEST(OpenForUpdate, BusyArchiveIsReportedAndNotOpened) {
    TempDir dir;
    const std::string path = dir.file("data.grf");
    writeFileBytes(path, buildVersion2Archive({version2Entry("data\\a.txt", bytesOf("a"), 1)}));
    platform::FileLock held;
    ASSERT_EQ(held.lock(path), platform::LockResult::locked);
    Recorded recorded;
    ArchiveSet set(recorderFor(recorded));
    EXPECT_EQ(set.openArchiveForUpdate(path.c_str()), OpenResult::busy);
    EXPECT_EQ(set.archiveCount(), 0);
    EXPECT_EQ(recorded.kinds, std::vector<ReportKind>{ReportKind::archiveBusy});

    // A missing archive is reported as for any reader.
    recorded.kinds.clear();
    EXPECT_EQ(set.openArchiveForUpdate(dir.file("missing.grf").c_str()), OpenResult::rejected);
    EXPECT_EQ(recorded.kinds, std::vector<ReportKind>{ReportKind::archiveNotFound});
}

}  // namespace

}  // namespace varnol
