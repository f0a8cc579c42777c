// The words of the extraction's reports: the lines varnol prints and the
// C library's messages, with the names shown where they are names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "reports/report_text.h"

namespace varnol {

namespace {

// Stands in for the conversion that makes a name printable. The brackets show which parts of a
// line went through it, and a name put in directly would lack them.
std::string marked(const char* eucKr) { return std::string("<") + eucKr + ">"; }

// Each row gives one report and both of its texts. Fields that a row leaves null or 0 must not
// show up in either text.
TEST(ExtractionReportText, LinesAndTheirCauses) {
    struct Case {
        ReportKind kind;
        const char* entry;
        const char* file;
        const char* detail;
        uint64_t count;
        uint64_t limit;
        const char* line;
        std::string cause;
    };
    // Taken from the C library at run time, as the wording of its messages differs between
    // systems.
    const std::string denied = std::strerror(EACCES);
    const std::string once = ". (Said once for every entry that fails so.)\n";
    // The start line has two forms: without an entry it shows count and limit, as in 3/12, and
    // with one it shows the name. For the failures with an error, a count of 1 brings the cause
    // and a count of 0 leaves it empty, while a kept file is explained even at 0.
    const Case cases[] = {
        {ReportKind::extractStarting, nullptr, nullptr, nullptr, 3, 12, "Now extract 3/12\n", ""},
        {ReportKind::extractStarting, "data\\a", nullptr, nullptr, 0, 0, "Now extract <data\\a>\n", ""},
        {ReportKind::extractDirectoryEntry, nullptr, nullptr, nullptr, 7, 0, "No.7 is directory\n", ""},
        {ReportKind::extractNameClimbs, "..\\a", nullptr, nullptr, 0, 0,
         "<..\\a> is not extracted: its name climbs out of the output directory.\n", ""},
        {ReportKind::extractNoFileName, "data\\", nullptr, nullptr, 0, 0, "can not create <data\\>.\n", ""},
        {ReportKind::extractNameNotConverted, "x", nullptr, nullptr, 0, 0, "can not convert <x> to UTF16\n", ""},
        {ReportKind::extractFolderIsLink, "data\\l\\a", nullptr, "data\\l", 0, 0,
         "<data\\l\\a> is not extracted: its directory <data\\l> is a symbolic link.\n", ""},
        {ReportKind::extractFolderFailed, "sub", "/out/data", nullptr, 1, 0, "can not create directory <sub>.\n",
         "varnol: can not create directories in /out/data: " + denied + once},
        {ReportKind::extractFolderFailed, "sub", "/out/data", nullptr, 0, 0, "can not create directory <sub>.\n", ""},
        {ReportKind::extractFileKept, "a.txt", "/out/a.txt", nullptr, 0, 0, "<a.txt> is exist.\n",
         "varnol: /out/a.txt is kept: it exists, and -f would overwrite it.\n"},
        {ReportKind::extractCreateFailed, "a.txt", "/out/a.txt", nullptr, 1, 0, "can not create <a.txt>.\n",
         "varnol: can not create /out/a.txt: " + denied + once},
        {ReportKind::extractWriteFailed, "a.txt", "/out/a.txt", nullptr, 1, 0, "can not write <a.txt>.\n",
         "varnol: can not write /out/a.txt: " + denied + once},
        {ReportKind::extractWriteFailed, "a.txt", "/out/a.txt", nullptr, 0, 0, "can not write <a.txt>.\n", ""},
    };
    for (const Case& c : cases) {
        Report event;
        event.kind = c.kind;
        event.entry = c.entry;
        event.file = c.file;
        event.detail = c.detail;
        event.count = c.count;
        event.limit = c.limit;
        // The error is set in every report, even where the cause must be empty, so a text that
        // used it for the wrong kind would be noticed.
        event.error = EACCES;
        EXPECT_EQ(formatReport(event, marked), c.line);
        // No name function is passed here, so paths appear in the cause without brackets.
        EXPECT_EQ(explainReport(event), c.cause) << c.line;
    }
}

// An error number of 0 gets words of its own, rather than the C library's message for "no error",
// which would read like a success.
TEST(ExtractionReportText, AFailureWithoutAnErrorSaysSo) {
    EXPECT_EQ(failureCause(0, "varnol: can not write x"),
              "varnol: can not write x: the system gives no reason. (Said once for every entry that fails so.)\n");
}

}  // namespace

}  // namespace varnol
