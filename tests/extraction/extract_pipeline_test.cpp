// The extraction pipeline: files written by its workers, and every entry's
// reports told in the order the entries were added, whatever the threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "archive/archive_set.h"
#include "extraction/extract_pipeline.h"

namespace varnol {

namespace {

namespace fs = std::filesystem;

// Runs the same four jobs through the pipeline with one thread and with four, and expects the same
// reports, progress counts, totals and files. Each job from jobOf already holds a report; the
// pipeline tells it, followed by its own reports on that entry, through the reporter of
// recorderOf, which stores everything in a Told. The results are compared after settle() and after
// the pipeline is gone.
struct Told {
    std::vector<HeldReport> reports;
    std::vector<uint64_t> done;  // the progress counts, in order
    uint64_t total = 0;
};

// The callbacks capture nothing and reach told through the context pointer, so told must outlive
// the reporter. They take no lock and therefore count on not being called by two threads at once.
Reporter recorderOf(Told& told) {
    Reporter reporter;
    reporter.context = &told;
    reporter.report = [](void* self, const Report& event) {
        report(holdingReporter(static_cast<Told*>(self)->reports), event);
    };
    reporter.progress = [](void* self, uint64_t done, uint64_t total, uint64_t, uint64_t) {
        static_cast<Told*>(self)->done.push_back(done);
        static_cast<Told*>(self)->total = total;
    };
    return reporter;
}

// A null entry makes a job without a file, with an empty shownAs and a length of 0. The number
// serves both as the report's count and as the job's position.
ExtractJob jobOf(ReportKind kind, uint64_t number, const TableEntry* entry = nullptr, const std::string& path = "") {
    ExtractJob job;
    Report event;
    event.kind = kind;
    event.count = number;
    report(holdingReporter(job.reports), event);
    job.entry = entry;
    job.path = path;
    job.shownAs = entry != nullptr ? fs::path(path).filename().string() : "";
    job.counted = true;
    job.position = number;
    job.realLength = entry != nullptr ? entry->realLength : 0;
    return job;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ExtractPipeline, TellsEveryEntryInTheOrderItWasAdded) {
    for (const unsigned threads : {1u, 4u}) {
        TempDir dir;
        writeFileBytes(dir.file("set.grf"), buildVersion2Archive({version2Entry("a.txt", bytesOf("alpha"), 1),
                                                                  version2Entry("b.txt", bytesOf("beta"), 1),
                                                                  version2Entry("c.txt", bytesOf("gamma"), 1)}));
        ArchiveSet set;
        ASSERT_EQ(set.openArchive(dir.file("set.grf").c_str()), OpenResult::opened);
        // Only "out" is made. The folder "missing" is left out on purpose, so that creating c.txt
        // in it fails.
        fs::create_directory(dir.file("out"));
        { std::ofstream(dir.file("out/b.txt")) << "old"; }

        // Declared outside the block, so that it outlives the pipeline that reports into it.
        Told told;
        ExtractTotals totals;
        {
            ExtractPipeline pipeline(set.reader(), recorderOf(told), false, threads, 4, 0);
            pipeline.add(jobOf(ReportKind::extractStarting, 1, set.findEntry("a.txt"), dir.file("out/a.txt")));
            pipeline.add(jobOf(ReportKind::extractStarting, 2, set.findEntry("b.txt"), dir.file("out/b.txt")));
            pipeline.add(jobOf(ReportKind::extractDirectoryEntry, 3));
            pipeline.add(jobOf(ReportKind::extractStarting, 4, set.findEntry("c.txt"), dir.file("missing/c.txt")));
            // Has to come before the totals are read, since workers may still be writing until
            // then.
            pipeline.settle();
            totals = pipeline.totals();
            EXPECT_EQ(pipeline.finishedCount(), 4u);
        }

        // Four reports come from the jobs and two from the pipeline. The kept b.txt stands right
        // behind the start of entry 2 and before entry 3, even if another worker finishes sooner.
        const std::vector<std::pair<ReportKind, std::string>> expected = {
            {ReportKind::extractStarting, ""},      {ReportKind::extractStarting, ""},
            {ReportKind::extractFileKept, "b.txt"}, {ReportKind::extractDirectoryEntry, ""},
            {ReportKind::extractStarting, ""},      {ReportKind::extractCreateFailed, "c.txt"},
        };
        // Fatal, because the loop and the fixed indices 2 and 5 below need all six reports.
        ASSERT_EQ(told.reports.size(), expected.size()) << threads;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(told.reports[i].report().kind, expected[i].first) << threads << " " << i;
            EXPECT_EQ(told.reports[i].entryText(), expected[i].second) << threads << " " << i;
        }
        EXPECT_EQ(told.reports[2].fileText(), dir.file("out/b.txt"));
        EXPECT_EQ(told.reports[5].fileText(), dir.file("missing/c.txt"));
        EXPECT_NE(told.reports[5].report().error, 0);
        EXPECT_EQ(told.done, (std::vector<uint64_t>{1, 2, 3, 4}));
        EXPECT_EQ(told.total, 4u);
        // The three totals add up to 3, not 4: the directory entry is in the progress but in none
        // of them.
        EXPECT_EQ(totals.extracted, 1);
        EXPECT_EQ(totals.kept, 1);
        EXPECT_EQ(totals.failed, 1);
        EXPECT_EQ(contentsOf(dir.file("out/a.txt")), "alpha");
        EXPECT_EQ(contentsOf(dir.file("out/b.txt")), "old");
        EXPECT_FALSE(fs::exists(dir.file("missing")));
    }
}

}  // namespace

}  // namespace varnol
