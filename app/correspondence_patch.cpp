/*
 * Pairs the numbered lines of a correspondence file with those of a list file and builds
 * "update.gpf" from the pairs. checkCorrespondence opens both files and has matchListFile sort the
 * first into a table and walk the second once against it. Depending on build, the pairs then go to
 * buildCorrespondencePatch, or their local files are only tried for opening. Messages leave
 * through the caller's MessageSink, while skipped lines add up in the summary's problems.
 */
#include "app/correspondence_patch.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "app/console.h"
#include "archive/archive_writer.h"
#include "common/text_format.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

constexpr char kPatchName[] = "update.gpf";

// Text longer than the field is cut to its size minus one, so the zero fill always leaves a
// terminator.
void copyField(char (&field)[kPathBufferSize], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// The whole contents of a regular file. False, with the system's error
// number in error, when it cannot be opened or read (or is too large for an
// entry: EFBIG).
bool readSourceFile(const std::string& path, std::vector<uint8_t>& contents, int& error) {
    platform::File file;
    uint64_t size = 0;
    if (!file.openForReading(path) || !file.size(size)) {
        error = file.lastError();
        return false;
    }
    // This limit is what lets buildCorrespondencePatch cast the size to 32 bits without loss:
    // 4294967295 bytes pass, one more is refused before memory is reserved.
    if (size > UINT32_MAX) {
        error = EFBIG;
        return false;
    }
    contents.resize(static_cast<size_t>(size));
    if (!file.readAt(0, contents.data(), contents.size())) {
        error = file.lastError() != 0 ? file.lastError() : EIO;  // 0: it became shorter while read
        return false;
    }
    return true;
}

}  // namespace

void printMessage(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout); }

// An absolute path ignores the folder. An empty path stays empty instead of turning into the
// folder itself.
std::string inFolder(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.empty() || platform::isAbsolutePath(path)) return path;
    return platform::joinPath(folder, path);
}

// Returns false only when nothing at all was read. A blank line still holds its newline at that
// point, so it counts and returns true with empty text, and a last line without a newline is
// delivered too.
bool CorrespondenceReader::readLine(std::string& line) {
    line.clear();
    // An int, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::getc(file_)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (line.empty()) return false;
    ++lineNumber_;
    // A CR LF line end counts as one LF; then one final LF or CR goes.
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
        line.resize(line.size() - 2);
    } else if (line.back() == '\n' || line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// Delivers the next usable line, split at its first TAB; later TABs stay in the text. Lines
// without a TAB pass silently, whatever their length, while overlong ones are reported and counted
// in problems_.
bool CorrespondenceReader::next(int32_t& number, std::string& text) {
    std::string line;
    while (readLine(line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        if (line.size() > kCorrespondenceLineLimit) {
            report_(formatText("%s line %d is longer than %u characters. skipped.\n", fileName_.c_str(),
                              lineNumber_, static_cast<unsigned>(kCorrespondenceLineLimit)));
            ++problems_;
            continue;
        }
        // For "12\tabc" the size is 6 and the TAB is at 2, which leaves 3 bytes of text.
        if (line.size() - tab - 1 > kCorrespondenceTextLimit) {
            report_(formatText("%s line %d: the text after the TAB is longer than %u bytes. skipped.\n",
                              fileName_.c_str(), lineNumber_, static_cast<unsigned>(kCorrespondenceTextLimit)));
            ++problems_;
            continue;
        }
        number = correspondenceNumber(line.substr(0, tab));
        text = line.substr(tab + 1);
        return true;
    }
    return false;
}

// Reads leading white space, one sign and then digits up to the first other character: " -5x"
// gives -5, and text without digits gives 0. Values out of range end at the nearest int32_t limit.
int32_t correspondenceNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at 2^32 at every digit keeps the product within int64_t however many digits
        // follow, yet stays beyond the int32_t range, so "99999999999" still clamps to 2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

std::vector<CorrespondenceRecord> readCorrespondenceTable(FILE* file, const char* fileName, int& problems,
                                                          const MessageSink& report) {
    std::vector<CorrespondenceRecord> records;
    CorrespondenceReader reader(file, fileName, report);
    int32_t number = 0;
    std::string text;
    while (reader.next(number, text)) {
        CorrespondenceRecord record;
        record.number = number;
        copyField(record.filePath, text);
        records.push_back(record);
    }
    problems += reader.problems();
    // The sort has to be stable: records with the same number keep their file order, and
    // matchListFile pairs them with list lines in that order.
    std::stable_sort(records.begin(), records.end(),
                     [](const CorrespondenceRecord& a, const CorrespondenceRecord& b) { return a.number < b.number; });
    return records;
}

std::vector<PatchPair> matchListFile(FILE* taioFile, const char* taioName, FILE* listFile,
                                     const char* listName, int& problems, const MessageSink& report) {
    const std::vector<CorrespondenceRecord> table = readCorrespondenceTable(taioFile, taioName, problems, report);
    std::vector<PatchPair> pairs;
    CorrespondenceReader list(listFile, listName, report);
    size_t next = 0;
    int32_t number = 0;
    std::string text;
    // Once every record is paired the rest of the list file is not read.
    while (next < table.size() && list.next(number, text)) {
        if (number != table[next].number) continue;
        PatchPair pair;
        copyField(pair.entryName, text);
        std::memcpy(pair.filePath, table[next].filePath, sizeof pair.filePath);
        pairs.push_back(pair);
        ++next;
    }
    problems += list.problems();
    return pairs;
}

namespace {

// A Reporter carries a single context pointer, so the sink and the name conversion travel
// together.
struct SinkWithNames {
    const MessageSink* sink;
    EntryNameShown shown;
};

// Passes the writer's reports on to the command's messages.
void reportToSink(void* context, const Report& report) {
    const auto* target = static_cast<const SinkWithNames*>(context);
    (*target->sink)(formatReport(report, target->shown));
}

std::string shownOnConsole(const char* eucKr) { return shownName(eucKr); }

}  // namespace

// Adds each pair's local file under its entry name. An unreadable file is reported, counted in
// notAdded and passed over without affecting complete; a failed addFile ends the loop.
PatchSummary buildCorrespondencePatch(const std::vector<PatchPair>& pairs, uint16_t version, const MessageSink& report,
                                      const std::string& folder, EntryNameShown shown) {
    PatchSummary summary;
    // The reporter keeps a pointer to this local, which is declared before the writer and so
    // outlives it.
    SinkWithNames target{&report, shown != nullptr ? shown : shownOnConsole};
    Reporter reporter;
    reporter.context = &target;
    reporter.report = reportToSink;
    ArchiveWriter writer(reporter);
    const std::string patchPath = inFolder(folder, kPatchName);
    if (!writer.create(patchPath.c_str(), version)) {
        report(formatText("can not create %s.\n", kPatchName));
        return summary;
    }
    summary.created = true;
    bool writeFailed = false;
    std::vector<uint8_t> contents;
    for (const PatchPair& pair : pairs) {
        int error = 0;
        if (!readSourceFile(inFolder(folder, pair.filePath), contents, error)) {
            report(formatText("can not read %s: %s. not added.\n", pair.filePath, std::strerror(error)));
            ++summary.notAdded;
            continue;
        }
        if (!writer.addFile(pair.entryName, contents.data(), static_cast<uint32_t>(contents.size()))) {
            writeFailed = true;
            break;
        }
        ++summary.added;
    }
    // Called after a failed addFile as well; writeFailed then keeps complete false whatever finish
    // returns.
    const bool finished = writer.finish();
    summary.complete = finished && !writeFailed;
    if (!summary.complete) report(formatText("%s is not complete.\n", kPatchName));
    return summary;
}

namespace {

// The check tells which local files the build would leave out: those that
// cannot be opened for reading. Returns how many.
int reportUnreadableSources(const std::vector<PatchPair>& pairs, const MessageSink& report, const std::string& folder) {
    int unreadable = 0;
    for (const PatchPair& pair : pairs) {
        platform::File file;
        if (file.openForReading(inFolder(folder, pair.filePath))) continue;
        report(formatText("can not read %s: %s. it will not be added.\n", pair.filePath,
                          std::strerror(file.lastError())));
        ++unreadable;
    }
    return unreadable;
}

}  // namespace

// When either file cannot be opened, ran stays false and no pair is handed out. The names are
// reported as given, without the folder.
CorrespondenceSummary checkCorrespondence(const char* taioName, const char* listName, uint16_t version, bool build,
                                          const MessageSink& report, const std::string& folder,
                                          std::vector<PatchPair>* shownPairs, EntryNameShown shown) {
    CorrespondenceSummary summary;
    FILE* taio = platform::openFile(inFolder(folder, taioName), "r");
    if (taio == nullptr) {
        report(formatText("Can't open\r\n  %s\r\n", taioName));
        return summary;
    }
    FILE* list = platform::openFile(inFolder(folder, listName), "r");
    if (list == nullptr) {
        report(formatText("Can't open\r\n  %s\r\n", listName));
        std::fclose(taio);
        return summary;
    }
    summary.ran = true;
    const std::vector<PatchPair> pairs = matchListFile(taio, taioName, list, listName, summary.problems, report);
    // Filled before the build, so the caller has the pairs even when the patch fails.
    if (shownPairs != nullptr) *shownPairs = pairs;
    // Only a check counts unreadable local files as problems; a build counts them in the patch's
    // notAdded.
    if (!build) summary.problems += reportUnreadableSources(pairs, report, folder);
    if (build) {
        summary.built = true;
        summary.patch = buildCorrespondencePatch(pairs, version, report, folder, shown);
    }
    std::fclose(list);
    std::fclose(taio);
    return summary;
}

CorrespondenceSummary runCorrespondencePatch(const CorrespondenceRequest& request) {
    return checkCorrespondence(request.taioFileName.c_str(), request.listFileName.c_str(),
                               static_cast<uint16_t>(request.version), true);
}

// Skipped lines decide first: a patch built whole still gives 1 when problems is above 0.
int exitStatus(const CorrespondenceSummary& summary) {
    if (!summary.ran) return 1;
    if (summary.problems > 0) return 1;
    return summary.built ? exitStatus(summary.patch) : 0;
}

}  // namespace varnol
