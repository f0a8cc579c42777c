// The correspondence-file patch (-9): "update.gpf" built from a list file
// (number TAB entry name) and a correspondence file (number TAB local file
// path); every number found in both becomes one entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/commands.h"

namespace varnol {

// Names and paths in the records live in buffers of this many bytes.
constexpr size_t kPathBufferSize = 260;
// A line holds at most this many characters besides its line end, and a text
// (the part after the first TAB) at most this many bytes.
constexpr size_t kCorrespondenceLineLimit = 511;
constexpr size_t kCorrespondenceTextLimit = kPathBufferSize - 1;

// Where the command's messages go, one line at a time (each ends with its
// line break): the console in batch mode, the result field in the dialog.
using MessageSink = std::function<void(const std::string& line)>;
void printMessage(const std::string& line);

struct CorrespondenceRecord {
    int32_t number;
    char filePath[kPathBufferSize];
};

struct PatchPair {
    char entryName[kPathBufferSize];
    char filePath[kPathBufferSize];
};

// Reads the lines of one input file. Lines without a TAB are ignored; lines or
// texts over the limits are reported (with the file's name and the line
// number) and skipped.
class CorrespondenceReader {
public:
    CorrespondenceReader(FILE* file, std::string fileName, MessageSink report = printMessage)
        : file_(file), fileName_(std::move(fileName)), report_(std::move(report)) {}
    // The next line with a TAB: its number and text. False at the end.
    bool next(int32_t& number, std::string& text);
    int problems() const { return problems_; }

private:
    bool readLine(std::string& line);

    FILE* file_;
    std::string fileName_;
    MessageSink report_;
    int lineNumber_ = 0;
    int problems_ = 0;
};

// The number before the first TAB, read like the C library's atoi (leading
// blanks, a sign, decimal digits; out-of-range values saturate).
int32_t correspondenceNumber(const std::string& text);

// The correspondence file's records sorted by number (equal numbers keep
// their file order). problems counts the reported lines.
std::vector<CorrespondenceRecord> readCorrespondenceTable(FILE* file, const char* fileName, int& problems,
                                                          const MessageSink& report = printMessage);

// One forward pass over the list file: each list line whose number equals the
// next record's number pairs with it. problems counts the reported lines.
std::vector<PatchPair> matchListFile(FILE* taioFile, const char* taioName, FILE* listFile,
                                     const char* listName, int& problems, const MessageSink& report = printMessage);

// How an entry name (EUC-KR) appears in the messages: by default as on the
// console (app/console.h's shownName); the dialog shows UTF-8.
using EntryNameShown = std::string (*)(const char* eucKr);

// Writes "update.gpf" (version 0x103 or 0x200) from the pairs, in folder
// (empty: the current directory), where relative local file names are found
// too. A pair whose local file cannot be read is reported (its path and the
// cause) and left out; the summary counts it.
PatchSummary buildCorrespondencePatch(const std::vector<PatchPair>& pairs, uint16_t version,
                                      const MessageSink& report = printMessage,
                                      const std::string& folder = std::string(), EntryNameShown shown = nullptr);

// Opens both files, matches them and, with build, writes the patch; relative
// names are taken in folder (empty: the current directory). The pairs found
// go to pairs when it is given.
CorrespondenceSummary checkCorrespondence(const char* taioName, const char* listName, uint16_t version, bool build,
                        const MessageSink& report = printMessage, const std::string& folder = std::string(),
                        std::vector<PatchPair>* pairs = nullptr, EntryNameShown shown = nullptr);

// Relative names in folder (empty: as they are).
std::string inFolder(const std::string& folder, const std::string& path);

}  // namespace varnol
