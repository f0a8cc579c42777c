// Easy mode's notices become the console lines varnol prints, each field in
// its place.
#include <gtest/gtest.h>

#include "app/easy_mode_console.h"

namespace varnol {

namespace {

using easymode::Notice;
using easymode::NoticeKind;

// One row of the table below. what takes no part in the comparison; it is printed only when the
// row fails.
struct NoticeCase {
    const char* what;
    Notice notice;
    // The complete console text, closing newline included, because formatNotice returns the line
    // ready to print.
    std::string line;
};

TEST(EasyModeNotices, EachKindHasItsLine) {
    // Each row names only the fields its line shows, and the others keep their defaults. A new
    // kind needs a row of its own here, since nothing checks that the table covers them.
    const NoticeCase cases[] = {
        {"starting", {.kind = NoticeKind::starting}, "Now initializing...\n"},
        {"no display",
         {.kind = NoticeKind::noDisplay, .detail = "DISPLAY is not set"},
         "Easy mode (-E) needs a display: DISPLAY is not set.\n"},
        {"not shown", {.kind = NoticeKind::notShown}, "Easy mode (-E) could not open its window.\n"},
        {"tree", {.kind = NoticeKind::treeBuilding, .percent = 30}, "tree item 30% set...\n"},
        {"extracting", {.kind = NoticeKind::extracting, .entry = "data\\a.txt"}, "Now Extract data\\a.txt\n"},
        {"unsafe name",
         {.kind = NoticeKind::unsafeName, .entry = "data\\..", .path = ".."},
         "data\\.. is not extracted: \"..\" is not a name inside the chosen folder.\n"},
        {"unread",
         {.kind = NoticeKind::readFailed, .entry = "data\\b.txt"},
         "can not read data\\b.txt. not extracted.\n"},
        {"not created",
         {.kind = NoticeKind::createFailed, .path = "out/a.txt", .detail = "Permission denied"},
         "can not create out/a.txt: Permission denied\n"},
        {"not written",
         {.kind = NoticeKind::writeFailed, .path = "out/a.txt", .detail = "No space left on device"},
         "can not write out/a.txt: No space left on device\n"},
        {"folder",
         {.kind = NoticeKind::folderFailed, .path = "out/sub", .detail = "File exists"},
         "can not create folder out/sub: File exists\n"},
    };
    // Called without a second argument, formatNotice puts the entry name in unchanged. The loop
    // goes on after a mismatch, so one run reports every row that differs.
    for (const NoticeCase& c : cases) EXPECT_EQ(formatNotice(c.notice), c.line) << c.what;
}

TEST(EasyModeNotices, EntryNamesAreShownAndPathsKeptAsTheyAre) {
    // The brackets mark whatever passed through this function. In the expected line the entry
    // data\x has become <data\x>, while the path a/b stands without them, which proves the path
    // was left alone.
    const auto shown = [](const char* eucKr) { return "<" + std::string(eucKr) + ">"; };
    const Notice unsafe{.kind = NoticeKind::unsafeName, .entry = "data\\x", .path = "a/b"};
    EXPECT_EQ(formatNotice(unsafe, shown),
              "<data\\x> is not extracted: \"a/b\" is not a name inside the chosen folder.\n");
}

TEST(EasyModeNotices, TellReachesTheSinkAndASinkWithoutOneDropsThem) {
    // A default sink holds no function to call. There is nothing to compare here: the check is
    // that tell returns instead of calling through an empty sink.
    easymode::tell(easymode::NoticeSink{}, Notice{.kind = NoticeKind::starting});
    std::string told;
    // The lambda captures nothing and finds its string through the context pointer, so told has to
    // live as long as the sink is used. Appending instead of assigning makes a notice delivered
    // twice show up in the comparison.
    easymode::NoticeSink sink{&told, [](void* context, const Notice& notice) {
                                  *static_cast<std::string*>(context) += formatNotice(notice);
                              }};
    easymode::tell(sink, Notice{.kind = NoticeKind::notShown});
    EXPECT_EQ(told, "Easy mode (-E) could not open its window.\n");
}

}  // namespace

}  // namespace varnol
