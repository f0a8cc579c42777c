/*
 * Runs extraction jobs on a pool of workers and prints their output in the order they were added.
 * add() waits for room, queues the job in underWay_ and submits it; run() then reads the entry and
 * writes its file without the lock, gathering reports, lines and counts in the job's Work. Under
 * mutex_, printReady() prints the finished jobs at the front of the queue, adds up their counts
 * and wakes whoever waits in add() or settle().
 */
#include "app/extract_pipeline.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/progress.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace {

// A worker's buffers keep their room for the next entry up to this size.
constexpr size_t kKeptRoom = size_t{4} << 20;

// One report of a read, with copies of the texts it points to, told when its
// entry's turn comes.
struct HeldReport {
    // The text pointers in here are later only tested for null: print() replaces them with the
    // copies below, and a text that was null stays null rather than becoming empty.
    Report report;
    std::string file;
    std::string entry;
    std::string detail;
};

void holdReport(void* context, const Report& event) {
    auto& into = *static_cast<std::vector<HeldReport>*>(context);
    try {
        HeldReport held{event, event.file ? event.file : "", event.entry ? event.entry : "",
                        event.detail ? event.detail : ""};
        into.push_back(std::move(held));
    } catch (const std::bad_alloc&) {
        // No room to hold the report: the entry still fails, unexplained.
    }
}

uint64_t costOf(const ExtractJob& job) {
    return job.entry == nullptr ? 0 : uint64_t{job.entry->realLength} + job.entry->alignedLength;
}

}  // namespace

struct ExtractPipeline::Work {
    ExtractJob job;
    uint64_t cost = 0;
    bool done = false;
    std::string after;  // the lines of its outcome, printed after the reports
    std::vector<HeldReport> reports;
    ExtractTotals outcome;
};

// Without an entry limit, 2 threads allow 16 entries and 8 threads allow 32. mostEntries_ is
// declared before pool_, so it is set when the pool's second argument is computed from it.
ExtractPipeline::ExtractPipeline(const ArchiveReader& reader, const Reporter& reporter, bool replaceExisting,
                                 unsigned threads, ProgressScope& progress, uint64_t files, uint64_t bytes,
                                 ExtractLimits limits)
    : reader_(reader), reporter_(reporter), replaceExisting_(replaceExisting), progress_(progress), files_(files),
      bytes_(bytes),
      mostEntries_(limits.entries != 0 ? limits.entries : std::max<size_t>(16, size_t{4} * threads)),
      mostBytes_(limits.bytes), pool_(threads > 1 ? threads : 0, mostEntries_ + 1) {}

ExtractPipeline::~ExtractPipeline() { settle(); }

void ExtractPipeline::add(ExtractJob job) {
    auto work = std::make_shared<Work>();
    work->job = std::move(job);
    work->cost = costOf(work->job);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // An entry above the byte limit gets in only when the queue is empty. With a limit of 64
        // MiB, one of 100 MiB waits for that, and until it is printed even a job of cost 0 has to
        // wait.
        changed_.wait(lock, [&] {
            return underWay_.empty() ||
                   (underWay_.size() < mostEntries_ && bytesUnderWay_ + work->cost <= mostBytes_);
        });
        bytesUnderWay_ += work->cost;
        underWay_.push_back(work);
        if (work->job.entry == nullptr) {
            work->done = true;
            printReady();
            return;
        }
    }
    // The lock is released by now, because the task takes mutex_ itself and with one thread runs
    // inside submit(). Its own pointer keeps the Work alive after printReady() has dropped it from
    // the queue.
    pool_.submit([this, work] {
        run(*work);
        std::lock_guard<std::mutex> lock(mutex_);
        work->done = true;
        printReady();
    });
}

void ExtractPipeline::settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return underWay_.empty(); });
}

ExtractTotals ExtractPipeline::totals() {
    std::lock_guard<std::mutex> lock(mutex_);
    return totals_;
}

// Without replaceExisting an existing name keeps its file ("is exist"), and
// then the entry's read, if it failed, goes unreported.
void ExtractPipeline::run(Work& work) {
    thread_local EntryBuffer data;
    thread_local std::vector<uint8_t> stored;
    const ExtractJob& job = work.job;
    ConsoleCapture capture(work.after);
    const auto keep = [&] {
        consolePrint("%s is exist.\n", shownName(job.shownAs).c_str());
        work.reports.clear();
        ++work.outcome.kept;
    };
    Reporter holder;
    holder.context = &work.reports;
    holder.report = holdReport;
    bool read = false;
    try {
        read = reader_.readEntry(*job.entry, data, stored, holder);
    } catch (const std::bad_alloc&) {
        data.length = 0;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    if (stored.capacity() > kKeptRoom) std::vector<uint8_t>().swap(stored);
    if (!read) {
        if (!replaceExisting_ && platform::nameExists(job.path)) return keep();
        ++work.outcome.failed;  // the reports say why; nothing is written
        return;
    }
    int error = 0;
    const platform::WholeFileWrite written =
        platform::writeCompleteFile(job.path, replaceExisting_, data.bytes.get(), data.length, error);
    // This has to follow the write, which takes its bytes from this buffer.
    if (data.capacity > kKeptRoom) data = EntryBuffer();
    switch (written) {
    case platform::WholeFileWrite::written: ++work.outcome.extracted; return;
    case platform::WholeFileWrite::notCreated:
        if (!replaceExisting_ && (error == EEXIST || platform::nameExists(job.path))) return keep();
        consolePrint("can not create %s.\n", shownName(job.shownAs).c_str());
        ++work.outcome.failed;
        return;
    case platform::WholeFileWrite::notWritten:
        // Nothing was changed at the name: a file already there is kept.
        if (!replaceExisting_ && platform::nameExists(job.path)) return keep();
        consolePrint("can not write %s.\n", shownName(job.shownAs).c_str());
        ++work.outcome.failed;
        return;
    }
}

// Stops at the first unfinished job. If B and C finish before A, their calls print nothing; the
// call made for A then prints A, B and C. A finished job counts against both limits until it is
// printed, which also bounds the output held back.
void ExtractPipeline::printReady() {
    bool printed = false;
    while (!underWay_.empty() && underWay_.front()->done) {
        const std::shared_ptr<Work> work = std::move(underWay_.front());
        underWay_.pop_front();
        print(*work);
        bytesUnderWay_ -= work->cost;
        printed = true;
    }
    // add() and settle() wait on the same condition variable for different things, so all waiters
    // are woken to check their own.
    if (printed) changed_.notify_all();
}

void ExtractPipeline::print(Work& work) {
    if (!work.job.lines.empty()) consoleWrite(work.job.lines);
    for (HeldReport& held : work.reports) {
        Report event = held.report;
        event.file = held.report.file ? held.file.c_str() : nullptr;
        event.entry = held.report.entry ? held.entry.c_str() : nullptr;
        event.detail = held.report.detail ? held.detail.c_str() : nullptr;
        report(reporter_, event);
    }
    if (!work.after.empty()) consoleWrite(work.after);
    totals_.extracted += work.outcome.extracted;
    totals_.kept += work.outcome.kept;
    totals_.failed += work.outcome.failed;
    // Kept and failed entries advance the progress line as well, by their full length.
    if (work.job.counted) progress_.update(++filesDone_, files_, bytesDone_ += work.job.realLength, bytes_);
}
