// The parallel half of extraction. The caller hands over the entries in
// table order, each with the console lines it has so far and, for a file,
// the path its data goes to; worker threads read, decipher and inflate each
// entry and write its file, many at once, while the lines of every entry are
// printed strictly in the order the entries were added, each entry's lines
// together, exactly as if one thread had done all the work.
//
// A file appears at its path only once it is complete
// (platform::writeCompleteFile): an extraction that is stopped, even killed,
// leaves no partial file that a later run would take for an extracted one.
//
// What a file finds at its path is decided on its worker. The caller keeps
// that the same as in table order: before it adds an entry whose path (or a
// directory it makes) may be the file of an earlier entry still under way,
// it waits for the entries added so far (settle).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "archive/archive_reader.h"
#include "archive/reporter.h"
#include "archive/work_pool.h"

class ProgressScope;

struct ExtractJob {
    std::string lines;                  // the entry's console lines so far, printed first
    const TableEntry* entry = nullptr;  // the data to write at path; nullptr: only the lines
    std::string path;
    std::string shownAs;  // the name in messages
    bool counted = false;  // a file entry: it counts on the progress line
    uint32_t realLength = 0;
};

struct ExtractTotals {
    int extracted = 0;
    int kept = 0;
    int failed = 0;
};

// How much may be under way at once.
struct ExtractLimits {
    size_t entries = 0;                      // 0: four per thread, at least 16
    uint64_t bytes = uint64_t{64} << 20;     // stored plus real lengths (one larger entry goes alone)
};

class ExtractPipeline {
public:
    // threads: workers (with 1, each entry is done when it is added, on the
    // caller's thread). reporter: where the reads' reports go, when their
    // entry's turn comes. files, bytes: the totals of the progress line.
    ExtractPipeline(const ArchiveReader& reader, const Reporter& reporter, bool replaceExisting, unsigned threads,
                    ProgressScope& progress, uint64_t files, uint64_t bytes, ExtractLimits limits = {});
    ExtractPipeline(const ExtractPipeline&) = delete;
    ExtractPipeline& operator=(const ExtractPipeline&) = delete;
    // Finishes and prints every entry added.
    ~ExtractPipeline();

    // The next entry in table order; waits while the limits are reached.
    void add(ExtractJob job);
    // Waits until every entry added so far is written and printed.
    void settle();
    // The counts so far (after settle: of every entry added).
    ExtractTotals totals();

private:
    struct Work;
    void run(Work& work);          // on a worker: read the entry, write its file
    void printReady();             // under the lock: prints the finished entries at the front
    void print(Work& work);

    const ArchiveReader& reader_;
    const Reporter reporter_;
    const bool replaceExisting_;
    ProgressScope& progress_;
    const uint64_t files_;
    const uint64_t bytes_;
    size_t mostEntries_;
    const uint64_t mostBytes_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Work>> underWay_;  // in table order
    uint64_t bytesUnderWay_ = 0;
    uint64_t filesDone_ = 0;
    uint64_t bytesDone_ = 0;
    ExtractTotals totals_;
    WorkPool pool_;  // last: its workers end before the rest goes
};
