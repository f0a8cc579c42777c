// The two reports of the list command with -k: a message-catalogue template
// with every name escaped to ASCII, and a page that shows the names as Hangul.
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "archive/archive_set.h"

namespace {

int writeReport(const char* fileName, const std::string& text) {
    FILE* file = std::fopen(fileName, "wb");
    if (file == nullptr) {
        std::printf("can not create %s.\n", fileName);
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        std::printf("can not write %s.\n", fileName);
        return 1;
    }
    return 0;
}

}  // namespace

int writeCatalogueTemplate(const Options& options, const ArchiveSet& archives) {
    std::string text;
    char piece[1024];
    for (int i = 0; i < archives.entryCount(); ++i) {
        const char* name = archives.entryAt(i).name;
        if (!matchesFilter(options, name)) continue;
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

int writeHangleHtml(const Options& options, const ArchiveSet& archives) {
    std::string text =
        "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">"
        "</head>\n<body>\n";
    char line[1024];
    for (int i = 0; i < archives.entryCount(); ++i) {
        const char* name = archives.entryAt(i).name;
        if (!matchesFilter(options, name)) continue;
        std::snprintf(line, sizeof line, "%5d : %s<br>\n", i + 1, name);
        text += line;
    }
    text += "</body>\n</html>\n";
    return writeReport("hangle.html", text);
}
