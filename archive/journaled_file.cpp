/*
 * Updates a file in place so that it can be put back until the update is committed. A write that
 * starts inside the old length has the bytes it replaces saved to a journal first, while one that
 * starts at or past that length goes straight to the file. Small writes inside the old length
 * gather in a batch; large ones take the same journal-then-file path alone. Calls run begin, then
 * writes, then commit, and an object destroyed before its commit succeeds rolls the update back.
 */
#include "archive/journaled_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/allocation_faults.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

// Writes inside the old length wait in a batch of up to this many bytes; a
// larger write is saved and made on its own.
constexpr size_t kBatchLimit = 1u << 20;

}  // namespace

JournaledFile::~JournaledFile() { rollBack(); }

void JournaledFile::reportWithJournal(ReportKind kind, int error) const {
    Report event;
    event.kind = kind;
    event.file = path_.c_str();
    event.error = error;
    // The string has to live until report returns, because event.detail only points into it.
    const std::string journal = journalPathOf(realPath_);
    if (kind == ReportKind::journalCreateFailed || kind == ReportKind::updateLeftInvalid)
        event.detail = journal.c_str();
    report(reporter_, event);
}

bool JournaledFile::fail(int error) {
    reportWithJournal(ReportKind::updateWriteFailed, error);
    return false;
}

bool JournaledFile::begin(const std::string& path) {
    path_ = path;
    realPath_ = platform::realFilePath(path_);
    if (!file_.openForUpdate(realPath_) || !file_.size(end_)) {
        reportWithJournal(ReportKind::updateOpenFailed, file_.lastError());
        file_ = platform::File();
        return false;
    }
    // Stays fixed for the whole update and decides which writes need their old bytes saved, while
    // end_ moves on with the writes.
    oldLength_ = end_;
    open_ = true;
    return true;
}

bool JournaledFile::interruptedNow() {
    if (!interruptRequested(reporter_)) return false;
    interrupted_ = true;
    return true;
}

// Does nothing when begin failed, after a successful commit or on a second call, since open_ is
// false then. Batched writes are dropped, not written, and the file is closed before
// rollBackArchive works on it by path.
void JournaledFile::rollBack() {
    if (!open_) return;
    pending_.clear();
    pendingBytes_.clear();
    file_ = platform::File();
    if (touched_) {
        journal_.drop();
        int error = 0;
        const bool putBack = rollBackArchive(realPath_, error) == RollBack::done;
        // An interrupted update that is put back is the caller's to tell.
        if (!putBack) interrupted_ = false;
        if (!interrupted_) reportWithJournal(putBack ? ReportKind::updateRolledBack : ReportKind::updateLeftInvalid);
    }
    gate_.leave();
    open_ = false;
}

bool JournaledFile::startJournal() {
    // Readers finish their reads of the index first; new ones wait.
    if (!gate_.enter(realPath_, true)) return fail(gate_.lastError());
    int error = 0;
    bool created = false;
    if (journal_.begin(realPath_, file_, oldLength_, error, created)) return true;
    // With a journal created, touched_ stays true and rollBack goes through the restore; otherwise
    // it is cleared below and rollBack only leaves the gate.
    if (created) return fail(error);
    // Nothing at all was written.
    touched_ = false;
    reportWithJournal(ReportKind::journalCreateFailed, error);
    return false;
}

bool JournaledFile::prepareToWrite() {
    if (interruptedNow()) return false;
    touched_ = true;
    return journal_.isOpen() || startJournal();
}

// Saves only what no earlier write saved, as a second save would store bytes already overwritten.
// With [10, 20) and [30, 40) saved, a request for [15, 35) starts at 20, saves [20, 30), then
// jumps to 40 and ends.
bool JournaledFile::saveGaps(uint64_t position, uint64_t end) {
    // The gaps between the ranges saved already.
    auto next = saved_.upper_bound(position);
    uint64_t at = position;
    if (next != saved_.begin()) at = std::max(at, std::prev(next)->second);
    int error = 0;
    while (at < end) {
        const uint64_t gapEnd = next == saved_.end() ? end : std::min(end, next->first);
        if (at < gapEnd && !journal_.save(file_, at, gapEnd - at, error)) return fail(error);
        if (next == saved_.end()) break;
        at = std::max(at, next->second);
        ++next;
    }
    return true;
}

// Keeps the saved ranges disjoint and not even touching, so saveGaps need look at only one range
// before its position. With [0, 10) and [20, 30) saved, marking [10, 20) leaves the single range
// [0, 30).
void JournaledFile::markSaved(uint64_t position, uint64_t end) {
    // [position, end) merged with the ranges it touches.
    uint64_t start = position;
    uint64_t stop = end;
    auto first = saved_.upper_bound(start);
    if (first != saved_.begin() && std::prev(first)->second >= start) --first;
    auto last = first;
    while (last != saved_.end() && last->first <= stop) {
        start = std::min(start, last->first);
        stop = std::max(stop, last->second);
        ++last;
    }
    saved_.erase(first, last);
    saved_.emplace(start, stop);
}

bool JournaledFile::saveOldBytes(uint64_t position, uint64_t end) {
    // Whole blocks are saved, so that the journal can tell every state a
    // crash leaves them in.
    position -= position % kJournalBlock;
    // The outer remainder keeps an end already on a block border from gaining a whole block. The
    // old length caps the result, since there are no old bytes beyond it.
    end = std::min(end + (kJournalBlock - end % kJournalBlock) % kJournalBlock, oldLength_);
    if (position >= end) return true;
    if (!saveGaps(position, end)) return false;
    markSaved(position, end);
    return true;
}

bool JournaledFile::recordWrites(const PendingWrite* writes, size_t count, const uint8_t* bytes) {
    // A block written twice in one batch is read back from what the first
    // write made of it.
    std::map<uint64_t, std::vector<uint8_t>> changed;
    // The file still holds the bytes from before the batch here, because writePending writes to it
    // only after all records are made.
    const auto before = [&](uint64_t start, size_t length, uint8_t* into) {
        const auto hit = changed.find(start);
        if (hit != changed.end()) {
            std::memcpy(into, hit->second.data(), length);
            return true;
        }
        return file_.readAt(start, into, length);
    };
    const auto after = [&](uint64_t start, const uint8_t* block, size_t length) {
        if (count > 1) changed[start].assign(block, block + length);
    };
    int error = 0;
    try {
        for (size_t i = 0; i < count; ++i) {
            const PendingWrite& w = writes[i];
            if (!journal_.recordWrite(w.position, bytes + w.offset, w.length, before, after, error)) return fail(error);
        }
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    return true;
}

// The order matters: old bytes saved, writes recorded, journal flushed, and only then the file
// changed. Were the file written before the flush, a crash could leave overwritten bytes with no
// saved copy on the disk.
bool JournaledFile::writePending() {
    if (pending_.empty()) return true;
    for (const PendingWrite& w : pending_) {
        if (!saveOldBytes(w.position, w.position + w.length)) return false;
    }
    if (!recordWrites(pending_.data(), pending_.size(), pendingBytes_.data())) return false;
    int error = 0;
    if (!journal_.flush(error)) return fail(error);
    for (const PendingWrite& w : pending_) {
        if (!file_.writeAt(w.position, pendingBytes_.data() + w.offset, w.length)) return fail(file_.lastError());
    }
    pending_.clear();
    pendingBytes_.clear();
    return true;
}

// A batched write may start inside the old length and run past it. With an old length of 100 and
// [90, 110) waiting, a write at 100 must come after it, or the batch would later put its older
// bytes back over 100 to 109.
bool JournaledFile::writeAtOnce(uint64_t position, const void* bytes, size_t length) {
    // Nothing old is overwritten; only a batched write to the same place must go first.
    const bool overlapsBatch = !pending_.empty() && position < pendingHigh_ && position + length > pendingLow_;
    if (overlapsBatch && !writePending()) return false;
    return file_.writeAt(position, bytes, length) || fail(file_.lastError());
}

bool JournaledFile::writeAlone(uint64_t position, const void* bytes, size_t length) {
    if (!writePending() || !saveOldBytes(position, position + length)) return false;
    const PendingWrite alone{position, 0, length};
    if (!recordWrites(&alone, 1, static_cast<const uint8_t*>(bytes))) return false;
    int error = 0;
    if (!journal_.flush(error)) return fail(error);
    return file_.writeAt(position, bytes, length) || fail(file_.lastError());
}

// Copies the bytes, so the caller may reuse its buffer at once. If they would take the batch past
// its limit, the writes already waiting go out first.
bool JournaledFile::addToBatch(uint64_t position, const void* bytes, size_t length) {
    if (pendingBytes_.size() + length > kBatchLimit && !writePending()) return false;
    try {
        platform::checkAllocation();
        if (pendingBytes_.capacity() == 0) pendingBytes_.reserve(kBatchLimit);
        const uint8_t* from = static_cast<const uint8_t*>(bytes);
        pending_.push_back({position, pendingBytes_.size(), length});
        pendingBytes_.insert(pendingBytes_.end(), from, from + length);
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    const uint64_t end = position + length;
    // The first write of a batch sets both bounds afresh, as writePending leaves the old ones
    // behind.
    pendingLow_ = pending_.size() == 1 ? position : std::min(pendingLow_, position);
    pendingHigh_ = pending_.size() == 1 ? end : std::max(pendingHigh_, end);
    return true;
}

bool JournaledFile::write(uint64_t position, const void* bytes, size_t length) {
    if (!prepareToWrite()) return false;
    bool written = false;
    if (position >= oldLength_) {
        written = writeAtOnce(position, bytes, length);
    } else if (length > kBatchLimit) {
        written = writeAlone(position, bytes, length);
    } else {
        written = addToBatch(position, bytes, length);
    }
    if (written) end_ = std::max(end_, position + length);
    return written;
}

// Writes out what waits and also gives back the batch's memory, which clear() alone would keep.
bool JournaledFile::writeBatch() {
    if (!writePending()) return false;
    std::vector<uint8_t>().swap(pendingBytes_);
    return true;
}

bool JournaledFile::commit(uint64_t position, const void* bytes, size_t length) {
    // A commit with no write before it starts the journal here, because recordNewLength needs one
    // open.
    if (!journal_.isOpen() && !prepareToWrite()) return false;
    // The length the update leaves is known before its last writes.
    int error = 0;
    if (!journal_.recordNewLength(end_, error)) return fail(error);
    if (!write(position, bytes, length) || !writePending()) return false;
    // The file must be flushed and closed before the journal is removed, as until then the journal
    // is the only way back. A failure here leaves open_ set, so rollBack still restores the file.
    if (!file_.flush() || !file_.close()) return fail(file_.lastError());
    // The last moment at which an interrupt still puts the archive back.
    if (interruptedNow()) return false;
    // The archive is complete on the disk: the journal goes.
    if (!journal_.closeAndRemove(error)) return fail(error);
    gate_.leave();
    open_ = false;
    return true;
}

}  // namespace varnol
