#include "archive/read_ahead.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// A slot's buffers keep their room for the next read only up to this share of
// the byte limit, so the room kept by all slots stays within the limit too.
uint64_t keptRoom(const ReadAheadLimits& limits, size_t slots) {
    return std::max<uint64_t>(uint64_t{64} << 10, limits.bytes / std::max<size_t>(1, slots));
}

}  // namespace

ReadAhead::ReadAhead(const ArchiveReader& reader, std::vector<const TableEntry*> entries, WorkPool& pool,
                     ReadAheadLimits limits)
    : reader_(reader), entries_(std::move(entries)), pool_(pool), limits_(limits),
      slots_(std::max<size_t>(1, std::min(limits.entries, entries_.size()))) {
    startWorkers();
}

ReadAhead::~ReadAhead() {
    std::unique_lock<std::mutex> lock(mutex_);
    ending_ = true;
    changed_.wait(lock, [this] { return running_ == 0; });
}

uint64_t ReadAhead::costOf(size_t position) const {
    const TableEntry& entry = *entries_[position];
    return uint64_t{entry.realLength} + entry.alignedLength;
}

bool ReadAhead::mayClaim() const {
    if (ending_ || next_ >= entries_.size() || next_ >= taken_ + slots_.size()) return false;
    // The first entry waiting is read whatever its size; the others within the limit.
    return waitingBytes_ == 0 || waitingBytes_ + costOf(next_) <= limits_.bytes;
}

uint64_t ReadAhead::mostBytesWaiting() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return mostBytesWaiting_;
}

void ReadAhead::startWorkers() {
    if (pool_.workers() == 0) return;  // each entry is read when it is taken
    unsigned starting = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Workers are woken once half the window is free, to read many
        // entries each time rather than one.
        if (next_ - taken_ > slots_.size() / 2) return;
        while (running_ < pool_.workers() && mayClaim()) {
            ++running_;
            ++starting;
            if (next_ + starting >= entries_.size()) break;  // enough workers for what is left
        }
    }
    for (unsigned i = 0; i < starting; ++i) {
        try {
            pool_.submit([this] { pump(); });
        } catch (...) {
            // No room for the task: the entries are read when taken.
            const std::lock_guard<std::mutex> lock(mutex_);
            running_ -= starting - i;
            changed_.notify_all();
            return;
        }
    }
}

void ReadAhead::pump() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (mayClaim()) readNext(lock);
    --running_;
    changed_.notify_all();
}

void ReadAhead::readNext(std::unique_lock<std::mutex>& lock) {
    const size_t position = next_++;
    Slot& slot = slotOf(position);
    slot.claimed = true;
    slot.cost = costOf(position);
    waitingBytes_ += slot.cost;
    mostBytesWaiting_ = std::max(mostBytesWaiting_, waitingBytes_);
    lock.unlock();
    read(position);
    lock.lock();
    slot.done = true;
    changed_.notify_all();
}

void ReadAhead::read(size_t position) {
    Slot& slot = slotOf(position);
    Reporter holder;
    holder.context = &slot;
    holder.report = [](void* context, const Report& event) {
        Slot& into = *static_cast<Slot*>(context);
        try {
            into.reports.emplace_back(event);
        } catch (const std::bad_alloc&) {
            // No room to hold the report: the entry still fails, unexplained.
        }
    };
    slot.reports.clear();
    try {
        slot.read = reader_.readEntry(*entries_[position], slot.buffer, slot.stored, holder);
    } catch (const std::bad_alloc&) {
        slot.read = false;
        slot.buffer.length = 0;
    }
    // What this read needed beyond the room a slot keeps is given back now.
    if (slot.stored.capacity() > keptRoom(limits_, slots_.size())) std::vector<uint8_t>().swap(slot.stored);
}

void ReadAhead::finish(Slot& slot) {
    waitingBytes_ -= slot.cost;
    slot.claimed = false;
    slot.done = false;
    slot.read = false;
    slot.cost = 0;
    slot.reports.clear();
    ++taken_;
    changed_.notify_all();
}

bool ReadAhead::take(EntryBuffer& out, const Reporter& reporter) {
    const bool read = takeHeld(out);
    tellHeld(reporter);
    return read;
}

void ReadAhead::tellHeld(const Reporter& reporter) {
    std::vector<KeptReport> reports;
    reports.swap(held_);
    for (const KeptReport& held : reports) report(reporter, held.report());
}

bool ReadAhead::takeHeld(EntryBuffer& out) {
    out.length = 0;
    held_.clear();
    if (taken_ >= entries_.size()) return false;
    const size_t position = taken_;
    Slot& slot = slotOf(position);
    std::unique_lock<std::mutex> lock(mutex_);
    // Not started by a worker (next_ is then this entry): it is read here,
    // now. Rather than wait for a worker's read, a later entry is read here.
    while (!slot.done) {
        if (!slot.claimed || mayClaim()) {
            readNext(lock);
        } else {
            changed_.wait(lock);
        }
    }
    const bool read = slot.read;
    std::swap(out, slot.buffer);
    if (!read) out.length = 0;
    if (slot.buffer.capacity > keptRoom(limits_, slots_.size())) slot.buffer = EntryBuffer();
    held_.swap(slot.reports);
    finish(slot);
    lock.unlock();
    startWorkers();
    return read;
}

void ReadAhead::skip() {
    held_.clear();
    if (taken_ >= entries_.size()) return;
    const size_t position = taken_;
    Slot& slot = slotOf(position);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!slot.claimed) {
        next_ = position + 1;  // never read
    } else {
        changed_.wait(lock, [&slot] { return slot.done; });
    }
    finish(slot);
    lock.unlock();
    startWorkers();
}
