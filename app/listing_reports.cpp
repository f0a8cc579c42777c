// The two reports of the list command with -k: a message-catalogue template
// with every name escaped to ASCII, and a page that shows the names as Hangul
// (names as page text, so that a '<' or '&' in one shows as itself).
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "archive/archive_set.h"
#include "platform/replacement_file.h"

namespace varnol {

namespace {

ReportFileSummary writeReport(const char* fileName, const std::string& text) {
    ReportFileSummary summary;
    // Written beside the old report and put in its place when complete, so
    // that an interrupt or a full disk never leaves half a report.
    platform::ReplacementFile file;
    if (!file.begin(fileName)) {
        std::printf("can not create %s.\n", fileName);
        return summary;
    }
    if (!file.file().writeAt(0, text.data(), text.size()) || !file.commit()) {
        std::printf("can not write %s.\n", fileName);
        return summary;
    }
    summary.written = true;
    return summary;
}

// A name as page text: the bytes that HTML gives a meaning are written as
// character references; every other byte (the EUC-KR ones too) stays.
std::string htmlText(const char* name) {
    std::string text;
    for (const char* c = name; *c != '\0'; ++c) {
        switch (*c) {
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        case '&': text += "&amp;"; break;
        case '"': text += "&quot;"; break;
        default: text.push_back(*c);
        }
    }
    return text;
}

}  // namespace

ReportFileSummary writeCatalogueTemplate(const ArchiveSet& archives, const EntryFilter& filter) {
    std::string text;
    char piece[1024];
    for (int i = 0; i < archives.entryCount(); ++i) {
        const char* name = archives.entryAt(i).name;
        if (!passes(filter, name)) continue;
        std::snprintf(piece, sizeof piece, "#%5d : \n#msgid \"%s\"\nmsgid \"", i + 1, name);
        text += piece;
        for (const char* c = name; *c != '\0'; ++c) {
            std::snprintf(piece, sizeof piece, "\\%o", static_cast<unsigned>(static_cast<unsigned char>(*c)));
            text += piece;
        }
        text += "\"\nmsgstr \"\"\n\n";
    }
    return writeReport("filelist.txt", text);
}

ReportFileSummary writeHangleHtml(const ArchiveSet& archives, const EntryFilter& filter) {
    std::string text =
        "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">"
        "</head>\n<body>\n";
    char number[32];
    for (int i = 0; i < archives.entryCount(); ++i) {
        const char* name = archives.entryAt(i).name;
        if (!passes(filter, name)) continue;
        std::snprintf(number, sizeof number, "%5d : ", i + 1);
        text += number;
        text += htmlText(name);
        text += "<br>\n";
    }
    text += "</body>\n</html>\n";
    return writeReport("hangle.html", text);
}

}  // namespace varnol
