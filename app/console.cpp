#include "app/console.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/progress.h"
#include "codecs/charset.h"
#include "common/text_format.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"

namespace {

const char* allocationPlace(AllocationSite site) {
    switch (site) {
    case AllocationSite::entryTable: return "entry table";
    case AllocationSite::trailerIndex: return "trailer index";
    case AllocationSite::version1Index: return "version 1 index";
    case AllocationSite::version2Index: return "version 2 index";
    case AllocationSite::entryData: return "reading";
    case AllocationSite::archiveCheck: return "checking";
    }
    return "";
}

const char* errorText(int error) { return std::strerror(error); }

// Why a file cannot be opened for reading, in the same words on every system.
const char* openFailure(int error) {
    switch (error) {
    case ENOENT: return "there is no such file";
    case EISDIR: return "it is a directory";
    case EINVAL: return "it is not a regular file (a pipe, a device or a socket)";
    default: return errorText(error);
    }
}

// The journal a report names: beside the real file when the update gave it.
std::string journalName(const Report& r) {
    if (r.detail != nullptr) return r.detail;
    return std::string(r.file != nullptr ? r.file : "") + "-journal";
}

// Why an entry cannot be read, from what its read reported.
std::string damageText(const Report& r) {
    switch (r.cause) {
    case ReportKind::entryOutsideArchive: return "its stored bytes lie beyond the end of the archive";
    case ReportKind::entryLengthsDamaged:
        return formatText("%" PRIu64 " bytes can not come from %" PRIu64 " stored bytes", r.count, r.limit);
    case ReportKind::lzssDecodeFailed:
        return formatText("its LZSS data gives %" PRIu64 " of %" PRIu64 " bytes", r.count, r.limit);
    case ReportKind::inflateFailed: return formatText("it does not inflate (Zret = %d)", r.error);
    case ReportKind::allocationFailed: return formatText("no memory for its %" PRIu64 " bytes", r.count);
    case ReportKind::entryReadFailed:
        return formatText("it can not be read (%s)", r.error != 0 ? errorText(r.error) : "the file is shorter");
    default: return "it can not be read";
    }
}

}  // namespace

std::string formatReport(const Report& r, std::string (*show)(const char* eucKr)) {
    const std::string entry = r.entry == nullptr ? std::string() : (show != nullptr ? show(r.entry) : std::string(r.entry));
    const char* name = entry.c_str();
    const char* file = r.file != nullptr ? r.file : "";
    switch (r.kind) {
    case ReportKind::archiveNotFound: return formatText("file %s not found.\n", file);
    case ReportKind::archiveBusy:
        return formatText("%s is busy: another program is updating it. Nothing is changed.\n", file);
    case ReportKind::notAnArchive: return "file is not .grf file.\n";
    case ReportKind::tooManyArchives: return formatText("too many archives. %s is not opened.\n", file);
    case ReportKind::indexNameTooLong:
        return formatText("grf entry filename too long. strlen(\"%s\") > %d\n", name, static_cast<int>(r.count));
    case ReportKind::indexDamaged:
        return formatText("index of %s is damaged at record %" PRIu64 ". The rest of the index is ignored.\n", file,
                      r.count);
    case ReportKind::trailerNameTooLong:
        return formatText("entry filename too long, skipped. strlen(\"%s\") > %d\n", name, static_cast<int>(r.count));
    case ReportKind::indexInflateFailed: return "index uncompress failed.\n";
    case ReportKind::allocationFailed:
        if (r.site == AllocationSite::entryData) {
            return formatText("can not memory allocate. At reading %s (%" PRIu64 " bytes)\n", name, r.count);
        }
        if (r.site == AllocationSite::archiveCheck) {
            return formatText("can not memory allocate. At checking %s: it is not checked.\n", file);
        }
        return formatText("can not memory allocate. At %s\n", allocationPlace(r.site));
    case ReportKind::entryOutsideArchive: return formatText("entry %s lies outside its archive %s.\n", name, file);
    case ReportKind::entryLengthsDamaged:
        return formatText("entry %s is damaged: %" PRIu64 " bytes can not come from %" PRIu64 " stored bytes.\n", name,
                      r.count, r.limit);
    case ReportKind::entryReadFailed: return formatText("can not read %s from %s.\n", name, file);
    case ReportKind::lzssDecodeFailed:
        return formatText("lzss decode error. file %s, %" PRIu64 " of %" PRIu64 " bytes\n", name, r.count, r.limit);
    case ReportKind::inflateFailed: return formatText("uncompress error. file %s, Zret = %d\n", name, r.error);
    case ReportKind::outputWriteFailed: return formatText("can not write %s.\n", file);
    case ReportKind::entryCompressFailed:
        if (r.file != nullptr) return formatText("can not compress %s for %s.\n", name, file);
        return formatText("can not compress %s.\n", name);
    case ReportKind::archiveTooLarge: return formatText("can not add %s: %s would grow beyond 4 GiB.\n", name, file);
    case ReportKind::entryNameShortened:
        return formatText("WARNING: Filename %s is long. Change ENTRY_FILENAME_LEN\n", name);
    case ReportKind::indexCompressFailed: return formatText("can not compress the index of %s.\n", file);
    case ReportKind::updateOpenFailed:
        return formatText("can not open %s for update: %s. Nothing is changed.\n", file, errorText(r.error));
    case ReportKind::updateWriteFailed: return formatText("can not write %s: %s.\n", file, errorText(r.error));
    case ReportKind::updateReadFailed:
        return formatText("can not read the header of %s: %s.\n", file,
                      r.error != 0 ? errorText(r.error) : "the file is too short");
    case ReportKind::updateLeftInvalid:
        return formatText("%s may no longer be a valid archive: the update stopped and could not be undone; the next "
                      "run puts it back from %s.\n",
                      file, journalName(r).c_str());
    case ReportKind::updateRolledBack:
        return formatText("%s is as it was before: the update stopped and what it had written was put back.\n", file);
    case ReportKind::journalCreateFailed:
        return formatText("can not create the journal %s: %s. Nothing is changed.\n", journalName(r).c_str(),
                          errorText(r.error));
    case ReportKind::journalRolledBack:
        return formatText("%s is put back as it was before an interrupted update.\n", file);
    case ReportKind::journalRefused:
        return formatText("%s was left by an interrupted update and can not be put back from %s: %s.\n", file,
                      journalName(r).c_str(), errorText(r.error));
    case ReportKind::journalMismatch:
        return formatText("can not put back %s: it belongs to another file or another state of %s. Nothing is "
                          "changed.\n",
                          journalName(r).c_str(), file);
    case ReportKind::indexBeyondLimit: return formatText("can not write the index of %s: it would lie beyond 4 GiB.\n", file);
    case ReportKind::noTargetArchive: return formatText("can not merge %s: no archive to patch is open.\n", file);
    case ReportKind::tooManyTargets:
        return formatText("can not merge %s: a patch goes into exactly one archive, but %" PRIu64
                      " are open. Nothing is changed.\n",
                      file, r.count);
    case ReportKind::targetIndexDamaged:
        return formatText("the index of %s is damaged: it is not rewritten. Nothing is changed.\n", file);
    case ReportKind::targetEntryOutside:
        return formatText("%s can not be updated: entry %s overlaps its index or lies beyond its end. Nothing is "
                      "changed.\n",
                      file, name);
    case ReportKind::removalTargetNotAlone:
        return formatText("can not remove entries from %s: it must be the only archive of its set. Nothing is changed.\n",
                      file);
    case ReportKind::entryRemoved: return formatText("%s is deleted.\n", name);
    case ReportKind::repackUnsupported:
        return formatText("can not repack %s: only GRF and GPF archives with a version 1 or 2 index are rewritten.\n",
                      file);
    case ReportKind::repackRefused:
        if (r.limit != 0) {
            return formatText("%s is not repacked: its index is damaged. Nothing is changed; -D drops what can not be "
                          "read.\n",
                          file);
        }
        return formatText("%s is not repacked: %" PRIu64 " damaged %s. Nothing is changed; -D drops them.\n", file,
                      r.count, r.count == 1 ? "entry" : "entries");
    case ReportKind::repackFailed:
        return formatText("can not repack %s: %s. The archive is unchanged.\n", file,
                      r.error != 0 ? errorText(r.error) : "it changed while it was read");
    case ReportKind::entryDamaged: return formatText("%s: %s is damaged: %s.\n", file, name, damageText(r).c_str());
    }
    return std::string();
}

std::string explainReport(const Report& r) {
    const char* file = r.file != nullptr ? r.file : "";
    switch (r.kind) {
    case ReportKind::archiveNotFound:
        if (r.error == 0) return std::string();  // no cause is known
        return formatText("varnol: %s can not be read: %s.\n", file, openFailure(r.error));
    case ReportKind::notAnArchive:
        return formatText("varnol: %s is not an archive: it has neither an archive header nor a trailer index.\n",
                          file);
    case ReportKind::indexInflateFailed:
        if (r.count != 0) {
            return formatText("varnol: the index of %s is cut short: the file lacks %" PRIu64 " of its bytes.\n", file,
                              r.count);
        }
        return formatText("varnol: the index of %s is damaged: its bytes are all there but do not inflate.\n", file);
    default: return std::string();
    }
}

namespace {

// The text that this thread's console lines go to, while a capture lives.
thread_local std::string* capturedLines = nullptr;
thread_local std::string* capturedWarnings = nullptr;

bool consoleOnStandardError = false;

}  // namespace

ConsoleCapture::ConsoleCapture(std::string& text, std::string* warnings)
    : outer_(capturedLines), outerWarnings_(capturedWarnings) {
    capturedLines = &text;
    capturedWarnings = warnings;
}

ConsoleCapture::~ConsoleCapture() {
    capturedLines = outer_;
    capturedWarnings = outerWarnings_;
}

void consoleWarn(const std::string& text) {
    if (text.empty()) return;
    if (capturedWarnings != nullptr) {
        capturedWarnings->append(text);
        return;
    }
    ProgressLine& line = standardErrorProgress();
    const bool makeRoom = line.shownWidth > 0;
    if (makeRoom) hideProgress(line);
    std::fflush(stdout);  // after the console lines it explains
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    if (makeRoom) showProgressAgain(line);
}

void sendConsoleToStandardError() { consoleOnStandardError = true; }

ConsoleUncaptured::ConsoleUncaptured() : outer_(capturedLines) { capturedLines = nullptr; }

ConsoleUncaptured::~ConsoleUncaptured() { capturedLines = outer_; }

void consoleWrite(const std::string& text) {
    if (capturedLines != nullptr) {
        capturedLines->append(text);
        return;
    }
    if (consoleOnStandardError) {
        // Beside the program's other lines there: each one says whose it is.
        std::string lines;
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
            lines += "varnol: " + text.substr(start, end - start);
            start = end;
        }
        std::fwrite(lines.data(), 1, lines.size(), stderr);
        return;
    }
    static const bool terminal = platform::standardOutputIsTerminal();
    ProgressLine& line = standardErrorProgress();
    // On the terminal that shows the progress line, the line makes room.
    const bool makeRoom = terminal && line.shownWidth > 0;
    if (makeRoom) hideProgress(line);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (makeRoom) {
        std::fflush(stdout);
        showProgressAgain(line);
    }
}

void consolePrint(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    va_list copy;
    va_copy(copy, arguments);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, pattern, copy);
    va_end(copy);
    if (length < 0) {
        va_end(arguments);
        return;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        consoleWrite(std::string(small, static_cast<size_t>(length)));
    } else {
        std::string text(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
        consoleWrite(text);
    }
    va_end(arguments);
}

Reporter consoleReporter() {
    Reporter reporter;
    reporter.report = [](void*, const Report& report) {
        consoleWrite(formatReport(report, [](const char* eucKr) { return shownName(eucKr); }));
        consoleWarn(explainReport(report));
    };
    reporter.progress = [](void*, uint64_t done, uint64_t total, uint64_t bytesDone, uint64_t bytesTotal) {
        updateProgress(standardErrorProgress(), done, total, bytesDone, bytesTotal);
    };
    // Only an update with deferred interrupts hears of one (app/interrupted_update.h).
    reporter.interrupted = [](void*) { return platform::pendingInterrupt() != 0; };
    return reporter;
}

Reporter dialogConsoleReporter() {
    Reporter reporter = consoleReporter();
    reporter.report = [](void*, const Report& report) {
        consoleWrite(formatReport(report, [](const char* eucKr) { return shownName(eucKr); }));
        std::fflush(stdout);
        consoleWarn(explainReport(report));
    };
    return reporter;
}

const char* shownName(const char* eucKr, std::string& storage) {
    static const bool terminal = platform::standardOutputIsTerminal();
    if (!terminal) return eucKr;
    return terminalName(eucKr, storage);
}

std::string terminalName(const char* eucKr) {
    std::string storage;
    return terminalName(eucKr, storage);
}

const char* terminalName(const char* eucKr, std::string& storage) {
    const size_t length = std::strlen(eucKr);
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(eucKr[i]) < 0x80;
    if (ascii) return eucKr;
    // A two-byte EUC-KR character takes at most four bytes in any locale's set.
    std::vector<char> converted(length * 2 + 8);
    if (eucKrToLocale(converted.data(), converted.size(), eucKr, length) != 0) return eucKr;
    storage.assign(converted.data());
    return storage.c_str();
}

std::string shownName(const char* eucKr) {
    std::string storage;
    return shownName(eucKr, storage);
}
