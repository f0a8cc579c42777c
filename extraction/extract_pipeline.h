// The parallel half of extraction. The caller hands over the entries in
// table order, each with the reports it has so far and, for a file, the path
// its data goes to; worker threads read, decipher and inflate each entry and
// write its file, many at once, while the reports of every entry are told
// strictly in the order the entries were added, each entry's reports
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
#include <vector>

#include "archive/archive_reader.h"
#include "archive/reporter.h"
#include "extraction/held_report.h"
#include "pipeline/work_pool.h"

namespace varnol {

struct ExtractJob {
    std::vector<HeldReport> reports;    // what the caller has to say of the entry, told first
    const TableEntry* entry = nullptr;  // the data to write at path; nullptr: only the reports
    std::string path;
    std::string shownAs;    // the name in reports
    bool counted = false;   // it counts in the progress reports
    uint64_t position = 0;  // with counted: its number in the table, the progress count (0: files done)
    uint32_t realLength = 0;
};

struct ExtractTotals {
    int extracted = 0;
    int kept = 0;
    int failed = 0;
};

// How much may be under way at once. An entry's data is held only while
// its worker reads and writes it; what waits to be told is its reports and
// names. Entries may finish out of order: the window lets the others go on
// while one is slow (a large entry, a worker the system put aside).
struct ExtractLimits {
    size_t entries = 0;                  // 0: 64 per thread, at least 1024
    uint64_t bytes = uint64_t{1} << 30;  // stored plus real lengths (one larger entry goes alone)
};

class ExtractPipeline {
public:
    // threads: workers (with 1, each entry is done when it is added, on the
    // caller's thread; fewer when the system refuses more). reporter: where
    // the entries' reports and the progress go, when their entry's turn
    // comes (on whichever thread finishes the entry at the front). files,
    // bytes: the totals of the progress.
    ExtractPipeline(const ArchiveReader& reader, const Reporter& reporter, bool replaceExisting, unsigned threads,
                    uint64_t files, uint64_t bytes, ExtractLimits limits = {});
    ExtractPipeline(const ExtractPipeline&) = delete;
    ExtractPipeline& operator=(const ExtractPipeline&) = delete;
    // Finishes and tells every entry added.
    ~ExtractPipeline();

    // The next entry in table order; waits while the limits are reached.
    void add(ExtractJob job);
    // Waits until every entry added so far is written and told.
    void settle();
    // The counts so far (after settle: of every entry added).
    ExtractTotals totals();
    // How many of the entries added (in adding order) are finished: written
    // and told.
    uint64_t finishedCount();

private:
    struct Work;
    // Entries side by side in table order whose files go into the same
    // folder. Workers spread over the folders: files made in one folder at
    // once wait for each other in the system.
    struct Run {
        size_t folder = 0;  // a hash of the folder's path
        std::deque<Work*> unclaimed;
        unsigned working = 0;  // workers on an entry of this folder
    };
    // Under the lock: the entries a free worker takes next (a few of one
    // folder, so that the lock is taken once for them), none when none waits.
    void claim(std::vector<Work*>& taken);
    void work();                // a worker's loop
    void run(Work& work);       // without the lock: read the entry, write its file
    void finished(Work& work);  // under the lock: tells what is ready at the front
    void tell(Work& work);
    // Under the lock: waits until the entries under way leave room for
    // entries more of cost (with entries 0: until no entry is under way).
    void waitForRoom(std::unique_lock<std::mutex>& lock, size_t entries, uint64_t cost);
    void doHere(std::unique_ptr<Work> work);  // without workers
    void handOver();                          // the caller's batch, to the workers

    // The caller's: entries added and not yet handed over, so that the lock
    // is taken once for several.
    std::vector<std::unique_ptr<Work>> batch_;
    std::shared_ptr<Run> lastRun_;  // the run of the entry added last
    uint64_t batchCost_ = 0;

    const ArchiveReader& reader_;
    const Reporter reporter_;
    const bool replaceExisting_;
    const uint64_t files_;
    const uint64_t bytes_;
    size_t mostEntries_;
    const uint64_t mostBytes_;

    std::mutex mutex_;
    std::condition_variable workReady_;           // an entry was added, or the workers end
    std::condition_variable roomMade_;            // an entry was told while the caller waits
    std::deque<std::unique_ptr<Work>> underWay_;  // added, not told, in table order
    uint64_t firstNumber_ = 0;                    // the number (in adding order) of underWay_'s first entry
    std::deque<std::shared_ptr<Run>> runs_;       // in table order; those with entries not taken yet
    uint64_t bytesUnderWay_ = 0;
    unsigned idle_ = 0;  // workers waiting for an entry
    bool callerWaits_ = false;
    bool ending_ = false;
    uint64_t filesDone_ = 0;
    uint64_t bytesDone_ = 0;
    ExtractTotals totals_;
    // The workers: each runs work() as its one task until the pipeline ends.
    // Null when the caller does the work.
    std::unique_ptr<WorkPool> workers_;
};

}  // namespace varnol
