// A kept report tells the same report after the texts it was made from are
// gone, and a text the report lacked stays lacking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/kept_report.h"

namespace varnol {

namespace {

TEST(KeptReport, OutlivesTheTextsItWasMadeFrom) {
    std::vector<KeptReport> kept;
    {
        std::string file = "archives/a.grf";
        std::string entry = "data\\a.txt";
        std::string detail = "a.grf-journal";
        Report event;
        event.kind = ReportKind::entryDamaged;
        event.file = file.c_str();
        event.entry = entry.c_str();
        event.detail = detail.c_str();
        event.error = 5;
        event.count = 7;
        event.limit = 9;
        event.site = AllocationSite::entryData;
        event.cause = ReportKind::lzssDecodeFailed;
        kept.emplace_back(event);
        file.assign(file.size(), 'x');
        entry.assign(entry.size(), 'x');
        detail.assign(detail.size(), 'x');
    }
    kept.reserve(kept.capacity() + 8);  // the copy moves: its texts go with it
    const Report again = kept.front().report();
    EXPECT_EQ(again.kind, ReportKind::entryDamaged);
    EXPECT_STREQ(again.file, "archives/a.grf");
    EXPECT_STREQ(again.entry, "data\\a.txt");
    EXPECT_STREQ(again.detail, "a.grf-journal");
    EXPECT_EQ(again.error, 5);
    EXPECT_EQ(again.count, 7u);
    EXPECT_EQ(again.limit, 9u);
    EXPECT_EQ(again.site, AllocationSite::entryData);
    EXPECT_EQ(again.cause, ReportKind::lzssDecodeFailed);
}

TEST(KeptReport, AMissingTextStaysMissingAndAnEmptyOneEmpty) {
    Report event;
    event.kind = ReportKind::entryRemoved;
    event.entry = "";
    const KeptReport kept(event);
    const Report again = kept.report();
    EXPECT_EQ(again.file, nullptr);
    EXPECT_EQ(again.detail, nullptr);
    ASSERT_NE(again.entry, nullptr);
    EXPECT_STREQ(again.entry, "");
}

}  // namespace

}  // namespace varnol
