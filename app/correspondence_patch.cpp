#include "app/correspondence_patch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/console.h"
#include "archive/archive_writer.h"
#include "platform/file_system.h"

namespace {

constexpr char kPatchName[] = "update.gpf";

void copyField(char (&field)[kPathBufferSize], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// The whole contents of an open file. False on a read error.
bool readOpenFile(FILE* file, std::vector<uint8_t>& contents) {
    contents.clear();
    uint8_t buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.insert(contents.end(), buffer, buffer + got);
    return std::ferror(file) == 0;
}

}  // namespace

bool CorrespondenceReader::readLine(std::string& line) {
    line.clear();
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

bool CorrespondenceReader::next(int32_t& number, std::string& text) {
    std::string line;
    while (readLine(line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        if (line.size() > kCorrespondenceLineLimit) {
            std::printf("%s line %d is longer than %zu characters. skipped.\n", fileName_.c_str(), lineNumber_,
                        kCorrespondenceLineLimit);
            ++problems_;
            continue;
        }
        if (line.size() - tab - 1 > kCorrespondenceTextLimit) {
            std::printf("%s line %d: the text after the TAB is longer than %zu bytes. skipped.\n",
                        fileName_.c_str(), lineNumber_, kCorrespondenceTextLimit);
            ++problems_;
            continue;
        }
        number = correspondenceNumber(line.substr(0, tab));
        text = line.substr(tab + 1);
        return true;
    }
    return false;
}

int32_t correspondenceNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

std::vector<CorrespondenceRecord> readCorrespondenceTable(FILE* file, const char* fileName, int& problems) {
    std::vector<CorrespondenceRecord> records;
    CorrespondenceReader reader(file, fileName);
    int32_t number = 0;
    std::string text;
    while (reader.next(number, text)) {
        CorrespondenceRecord record;
        record.number = number;
        copyField(record.filePath, text);
        records.push_back(record);
    }
    problems += reader.problems();
    std::stable_sort(records.begin(), records.end(),
                     [](const CorrespondenceRecord& a, const CorrespondenceRecord& b) { return a.number < b.number; });
    return records;
}

std::vector<PatchPair> matchListFile(FILE* taioFile, const char* taioName, FILE* listFile,
                                     const char* listName, int& problems) {
    const std::vector<CorrespondenceRecord> table = readCorrespondenceTable(taioFile, taioName, problems);
    std::vector<PatchPair> pairs;
    CorrespondenceReader list(listFile, listName);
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

PatchSummary buildCorrespondencePatch(const std::vector<PatchPair>& pairs, uint16_t version) {
    PatchSummary summary;
    ArchiveWriter writer(consoleReporter());
    if (!writer.create(kPatchName, version)) {
        std::printf("can not create %s.\n", kPatchName);
        return summary;
    }
    summary.created = true;
    bool writeFailed = false;
    std::vector<uint8_t> contents;
    for (const PatchPair& pair : pairs) {
        FILE* file = platform::openFile(platform::nameFromLocalText(pair.filePath), "rb");
        if (file == nullptr) continue;  // a local file that does not open is skipped without a word
        const bool read = readOpenFile(file, contents);
        std::fclose(file);
        if (!read || contents.size() > UINT32_MAX) {
            std::printf("can not read %s. not added.\n", pair.filePath);
            ++summary.notAdded;
            continue;
        }
        if (!writer.addFile(pair.entryName, contents.data(), static_cast<uint32_t>(contents.size()))) {
            writeFailed = true;
            break;
        }
        ++summary.added;
    }
    const bool finished = writer.finish();
    summary.complete = finished && !writeFailed;
    if (!summary.complete) std::printf("%s is not complete.\n", kPatchName);
    return summary;
}

CorrespondenceSummary checkCorrespondence(const char* taioName, const char* listName, uint16_t version, bool build) {
    CorrespondenceSummary summary;
    FILE* taio = platform::openFile(taioName, "r");
    if (taio == nullptr) {
        std::printf("Can't open\r\n  %s\r\n", taioName);
        return summary;
    }
    FILE* list = platform::openFile(listName, "r");
    if (list == nullptr) {
        std::printf("Can't open\r\n  %s\r\n", listName);
        std::fclose(taio);
        return summary;
    }
    summary.ran = true;
    const std::vector<PatchPair> pairs = matchListFile(taio, taioName, list, listName, summary.problems);
    if (build) {
        summary.built = true;
        summary.patch = buildCorrespondencePatch(pairs, version);
    }
    std::fclose(list);
    std::fclose(taio);
    return summary;
}

CorrespondenceSummary runCorrespondencePatch(const CorrespondenceRequest& request) {
    if (request.taioFileName && request.listFileName) {
        return checkCorrespondence(request.taioFileName->c_str(), request.listFileName->c_str(), request.version, true);
    }
#ifdef VARNOL_WITHOUT_DIALOGS
    reportDialogLeftOut("The correspondence-file patch without both -l and -T");
#else
    std::printf("The correspondence-file dialog (-9 without both -l and -T) is not built yet.\n");
#endif
    return CorrespondenceSummary();
}

int exitStatus(const CorrespondenceSummary& summary) {
    if (!summary.ran) return 1;
    if (summary.problems > 0) return 1;
    return summary.built ? exitStatus(summary.patch) : 0;
}
