// What Easy mode tells its console while it runs: the dialog starting, the
// tree's progress, and each file it extracts or cannot extract. Easy mode
// never prints; the program turns each notice into its console line.
//
// A sink is a context pointer and one function, as the archive library's
// Reporter is: a caller fills in what it needs (a null function drops every
// notice), and a notice and the texts it points to live only for the call.
#pragma once

namespace varnol::easymode {

enum class NoticeKind {
    starting,      // the dialog is about to be built
    noDisplay,     // detail: why no window can be shown
    notShown,      // the window could not be opened
    treeBuilding,  // percent: of the entries looked at so far
    extracting,    // entry: about to be extracted
    unsafeName,    // entry, path (its label): not a name inside the chosen folder; not extracted
    readFailed,    // entry: it cannot be read; not extracted
    createFailed,  // path, detail: why the file cannot be created
    writeFailed,   // path, detail: why the file cannot be written
    folderFailed,  // path (the folder's), detail: why it cannot be created
};

struct Notice {
    NoticeKind kind = NoticeKind::starting;
    const char* entry = nullptr;   // an entry name: EUC-KR bytes, NUL-terminated
    const char* path = nullptr;    // a file or folder, or a label
    const char* detail = nullptr;  // a reason in words
    int percent = 0;
};

struct NoticeSink {
    void* context = nullptr;
    void (*tell)(void* context, const Notice& notice) = nullptr;
};

inline void tell(const NoticeSink& sink, const Notice& notice) {
    if (sink.tell != nullptr) sink.tell(sink.context, notice);
}

}  // namespace varnol::easymode
