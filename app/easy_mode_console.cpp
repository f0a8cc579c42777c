#include "app/easy_mode_console.h"

#include <cstdio>

#include "app/console.h"
#include "common/text_format.h"

namespace varnol {

using easymode::Notice;
using easymode::NoticeKind;

std::string formatNotice(const Notice& n, std::string (*show)(const char* eucKr)) {
    const std::string entry =
        n.entry == nullptr ? std::string() : (show != nullptr ? show(n.entry) : std::string(n.entry));
    const char* name = entry.c_str();
    const char* path = n.path != nullptr ? n.path : "";
    const char* detail = n.detail != nullptr ? n.detail : "";
    switch (n.kind) {
    case NoticeKind::starting: return "Now initializing...\n";
    case NoticeKind::noDisplay: return formatText("Easy mode (-E) needs a display: %s.\n", detail);
    case NoticeKind::notShown: return "Easy mode (-E) could not open its window.\n";
    case NoticeKind::treeBuilding: return formatText("tree item %d%% set...\n", n.percent);
    case NoticeKind::extracting: return formatText("Now Extract %s\n", name);
    case NoticeKind::unsafeName:
        return formatText("%s is not extracted: \"%s\" is not a name inside the chosen folder.\n", name, path);
    case NoticeKind::readFailed: return formatText("can not read %s. not extracted.\n", name);
    case NoticeKind::createFailed: return formatText("can not create %s: %s\n", path, detail);
    case NoticeKind::writeFailed: return formatText("can not write %s: %s\n", path, detail);
    case NoticeKind::folderFailed: return formatText("can not create folder %s: %s\n", path, detail);
    }
    return std::string();
}

easymode::NoticeSink easyModeConsole() {
    easymode::NoticeSink sink;
    sink.tell = [](void*, const Notice& notice) {
        consoleWrite(formatNotice(notice, [](const char* eucKr) { return shownName(eucKr); }));
        std::fflush(stdout);
    };
    return sink;
}

}  // namespace varnol
