#include "archive/read_ahead.h"

#include <algorithm>
#include <new>
#include <utility>

namespace varnol {

namespace {

// A slot's buffers keep their room for the next read only up to this share of
// the byte limit, so the room kept by all slots stays within the limit too.
uint64_t keptRoom(const ReadAheadLimits& limits, size_t slots) {
    return std::max<uint64_t>(uint64_t{64} << 10, limits.bytes / std::max<size_t>(1, slots));
}

WindowLimits windowLimits(const ReadAheadLimits& limits) {
    WindowLimits window;
    window.items = limits.entries;
    window.budget = limits.bytes;
    return window;
}

}  // namespace

ReadAhead::ReadAhead(const ArchiveReader& reader, std::vector<const TableEntry*> entries, WorkPool& pool,
                     ReadAheadLimits limits)
    : reader_(reader),
      entries_(std::move(entries)),
      limits_(limits),
      slots_(OrderedWindow::slotsFor(entries_.size(), windowLimits(limits))),
      window_(
          pool, entries_.size(), windowLimits(limits),
          [this](size_t position, size_t slot, unsigned) { read(position, slots_[slot]); },
          [this](size_t position) {
              const TableEntry& entry = *entries_[position];
              return uint64_t{entry.realLength} + entry.alignedLength;
          }) {
    window_.start();
}

ReadAhead::~ReadAhead() { window_.stop(); }

uint64_t ReadAhead::mostBytesWaiting() const { return window_.mostCostWaiting(); }

void ReadAhead::read(size_t position, Slot& slot) {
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
    size_t index = 0;
    if (!window_.next(index)) return false;
    Slot& slot = slots_[index];
    const bool read = slot.read;
    std::swap(out, slot.buffer);
    if (!read) out.length = 0;
    if (slot.buffer.capacity > keptRoom(limits_, slots_.size())) slot.buffer = EntryBuffer();
    held_.swap(slot.reports);
    slot.read = false;
    slot.reports.clear();
    window_.release();
    return read;
}

void ReadAhead::skip() {
    held_.clear();
    window_.skip();  // a read under way ends first; the slot's next read drops its reports
}

}  // namespace varnol
