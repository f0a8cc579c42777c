#include "extraction/extract_pipeline.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "extraction/output_paths.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

// The runs of entries a free worker looks at to find a folder no one works in.
constexpr size_t kRunsLookedAt = 64;

size_t folderOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return std::hash<std::string_view>()(
        std::string_view(path).substr(0, separator == std::string::npos ? 0 : separator));
}

// The entries of one folder a worker takes at once, at most.
constexpr size_t kTakenAtOnce = 4;

// The entries the caller hands over at once, at most.
constexpr size_t kBatch = 32;

// A worker's buffers keep their room for the next entry up to this size.
constexpr size_t kKeptRoom = size_t{4} << 20;

uint64_t costOf(const ExtractJob& job) {
    return job.entry == nullptr ? 0 : uint64_t{job.entry->realLength} + job.entry->alignedLength;
}

}  // namespace

struct ExtractPipeline::Work {
    ExtractJob job;
    uint64_t cost = 0;
    bool done = false;
    std::shared_ptr<Run> run;         // nullptr: only the job's reports
    std::vector<HeldReport> reports;  // of its read, then of what came of its file
    ExtractTotals outcome;
};

ExtractPipeline::ExtractPipeline(const ArchiveReader& reader, const Reporter& reporter, bool replaceExisting,
                                 unsigned threads, uint64_t files, uint64_t bytes, ExtractLimits limits)
    : reader_(reader),
      reporter_(reporter),
      replaceExisting_(replaceExisting),
      files_(files),
      bytes_(bytes),
      mostEntries_(limits.entries != 0 ? limits.entries : std::max<size_t>(1024, size_t{64} * threads)),
      mostBytes_(limits.bytes) {
    if (threads <= 1) return;
    try {
        workers_ = std::make_unique<WorkPool>(threads, threads);
        unsigned started = 0;
        try {
            for (; started < workers_->workers(); ++started) workers_->submit([this] { work(); });
        } catch (...) {
            // No room for another task: the workers started share the entries.
        }
        // Fewer workers than asked when the system refuses more; with none,
        // the caller does the work.
        if (started == 0) workers_.reset();
    } catch (...) {
        workers_.reset();
    }
}

ExtractPipeline::~ExtractPipeline() {
    settle();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    workReady_.notify_all();
    workers_.reset();  // their tasks end once nothing is left
}

void ExtractPipeline::waitForRoom(std::unique_lock<std::mutex>& lock, size_t entries, uint64_t cost) {
    const auto room = [&] {
        if (underWay_.empty()) return true;
        return entries != 0 && underWay_.size() + entries <= mostEntries_ && bytesUnderWay_ + cost <= mostBytes_;
    };
    while (!room()) {
        callerWaits_ = true;
        roomMade_.wait(lock);
    }
    callerWaits_ = false;
}

void ExtractPipeline::add(ExtractJob job) {
    auto work = std::make_unique<Work>();
    work->job = std::move(job);
    work->cost = costOf(work->job);
    work->done = work->job.entry == nullptr;
    if (!workers_) return doHere(std::move(work));
    batchCost_ += work->cost;
    batch_.push_back(std::move(work));
    if (batch_.size() >= std::clamp<size_t>(mostEntries_ / 4, 1, kBatch) || batchCost_ >= mostBytes_ / 4) handOver();
}

void ExtractPipeline::doHere(std::unique_ptr<Work> work) {
    if (!work->done) run(*work);
    work->done = true;
    std::unique_lock<std::mutex> lock(mutex_);
    bytesUnderWay_ += work->cost;
    Work& added = *work;
    underWay_.push_back(std::move(work));
    finished(added);
}

void ExtractPipeline::handOver() {
    if (batch_.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    waitForRoom(lock, batch_.size(), batchCost_);
    bytesUnderWay_ += batchCost_;
    const bool onlyReports = underWay_.empty() && batch_.front()->done;
    for (std::unique_ptr<Work>& work : batch_) {
        if (!work->done) {
            const size_t folder = folderOf(work->job.path);
            if (!lastRun_ || lastRun_->folder != folder || lastRun_->unclaimed.empty()) {
                lastRun_ = std::make_shared<Run>();
                lastRun_->folder = folder;
                runs_.push_back(lastRun_);
            }
            lastRun_->unclaimed.push_back(work.get());
            work->run = lastRun_;
        }
        underWay_.push_back(std::move(work));
    }
    batch_.clear();
    batchCost_ = 0;
    if (onlyReports) finished(*underWay_.front());
    if (idle_ > 0) workReady_.notify_all();
}

void ExtractPipeline::settle() {
    handOver();
    std::unique_lock<std::mutex> lock(mutex_);
    waitForRoom(lock, 0, 0);
}

uint64_t ExtractPipeline::finishedCount() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return firstNumber_;
}

ExtractTotals ExtractPipeline::totals() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return totals_;
}

void ExtractPipeline::claim(std::vector<Work*>& taken) {
    taken.clear();
    while (!runs_.empty() && runs_.front()->unclaimed.empty()) runs_.pop_front();
    if (runs_.empty()) return;
    // The earliest run of a folder with the fewest workers in it.
    Run* chosen = nullptr;
    const size_t looked = std::min(runs_.size(), kRunsLookedAt);
    for (size_t i = 0; i < looked && (chosen == nullptr || chosen->working > 0); ++i) {
        Run& run = *runs_[i];
        if (!run.unclaimed.empty() && (chosen == nullptr || run.working < chosen->working)) chosen = &run;
    }
    while (taken.size() < kTakenAtOnce && !chosen->unclaimed.empty()) {
        taken.push_back(chosen->unclaimed.front());
        chosen->unclaimed.pop_front();
    }
    ++chosen->working;  // counted on the run: the runs of one folder are rarely apart
}

void ExtractPipeline::work() {
    std::vector<Work*> taken;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        claim(taken);
        while (taken.empty() && !ending_) {
            ++idle_;
            workReady_.wait(lock);
            --idle_;
            claim(taken);
        }
        if (taken.empty()) return;  // ending, nothing left
        lock.unlock();
        for (Work* work : taken) run(*work);
        lock.lock();
        --taken.front()->run->working;
        for (Work* work : taken) work->done = true;
        // The first is the earliest: the others can be told only after it.
        finished(*taken.front());
    }
}

namespace {

// What came of an entry's file, after the reports of its read.
void holdOutcome(std::vector<HeldReport>& reports, ReportKind kind, const ExtractJob& job, int error = 0) {
    Report event;
    event.kind = kind;
    event.entry = job.shownAs.c_str();
    event.file = job.path.c_str();
    event.error = error;
    if (kind != ReportKind::extractFileKept) event.count = firstFailureWith(error) ? 1 : 0;
    report(holdingReporter(reports), event);
}

}  // namespace

// Without replaceExisting an existing name keeps its file ("is exist"), and
// then the entry's read, if it failed, goes unreported.
void ExtractPipeline::run(Work& work) {
    thread_local EntryBuffer data;
    thread_local std::vector<uint8_t> stored;
    const ExtractJob& job = work.job;
    const auto keep = [&] {
        work.reports.clear();
        holdOutcome(work.reports, ReportKind::extractFileKept, job);
        ++work.outcome.kept;
    };
    const Reporter holder = holdingReporter(work.reports);
    bool read = false;
    try {
        read = reader_.readEntry(*job.entry, data, stored, holder);
    } catch (const std::bad_alloc&) {
        data.length = 0;
    }
    if (stored.capacity() > kKeptRoom) std::vector<uint8_t>().swap(stored);
    if (!read) {
        if (!replaceExisting_ && platform::nameExists(job.path)) return keep();
        ++work.outcome.failed;  // the reports say why; nothing is written
        return;
    }
    int error = 0;
    const platform::WholeFileWrite written =
        platform::writeCompleteFile(job.path, replaceExisting_, data.bytes.get(), data.length, error);
    if (data.capacity > kKeptRoom) data = EntryBuffer();
    switch (written) {
    case platform::WholeFileWrite::written: ++work.outcome.extracted; return;
    case platform::WholeFileWrite::notCreated:
        if (!replaceExisting_ && (error == EEXIST || platform::nameExists(job.path))) return keep();
        holdOutcome(work.reports, ReportKind::extractCreateFailed, job, error);
        ++work.outcome.failed;
        return;
    case platform::WholeFileWrite::notWritten:
        // Nothing was changed at the name: a file already there is kept.
        if (!replaceExisting_ && platform::nameExists(job.path)) return keep();
        holdOutcome(work.reports, ReportKind::extractWriteFailed, job, error);
        ++work.outcome.failed;
        return;
    }
}

void ExtractPipeline::finished(Work& work) {
    if (underWay_.front().get() != &work) return;  // an earlier entry tells it when it is done
    while (!underWay_.empty() && underWay_.front()->done) {
        const std::unique_ptr<Work> front = std::move(underWay_.front());
        underWay_.pop_front();
        ++firstNumber_;
        tell(*front);
        bytesUnderWay_ -= front->cost;
    }
    if (callerWaits_) roomMade_.notify_one();
}

// On whichever thread finishes the entry at the front.
void ExtractPipeline::tell(Work& work) {
    tellHeld(reporter_, work.job.reports);
    tellHeld(reporter_, work.reports);
    totals_.extracted += work.outcome.extracted;
    totals_.kept += work.outcome.kept;
    totals_.failed += work.outcome.failed;
    if (work.job.counted) {
        const uint64_t done = work.job.position != 0 ? work.job.position : ++filesDone_;
        reportProgress(reporter_, done, files_, bytesDone_ += work.job.realLength, bytes_);
    }
}

}  // namespace varnol
