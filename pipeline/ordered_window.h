// Items 0..count-1 of a sequence, prepared on the workers of a pool (and on
// the consumer's thread, where that beats waiting) and handed to the consumer
// strictly in order.
//
// Each item is prepared into a slot (its number modulo slots()) whose storage
// the caller keeps: a slot belongs to the thread that prepares its item from
// the moment the item is claimed until it is prepared, then to the consumer
// until it releases it, so the storage needs no lock of its own.
//
// Bounds: at most `items` items are claimed ahead of the consumer (under way
// or prepared, not yet released), and together they cost at most `budget`
// (the first of them is claimed whatever it costs). A worker with nothing to
// claim ends its task rather than wait on the pool; workers are woken again
// once the consumer has freed room (half the window, or with `eager` a
// single slot). With a pool of no workers each item is prepared when the
// consumer asks for it. Nothing spins: every wait is on a condition.
//
// Every preparing thread runs in a lane: 0 is the consumer's, 1 to
// pool.workers() are the workers'. No two threads prepare in one lane at
// once, so the caller may keep scratch memory per lane.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "pipeline/work_pool.h"

namespace varnol {

struct WindowLimits {
    size_t items = 64;             // at least 1
    uint64_t budget = UINT64_MAX;  // of the items' costs
    bool eager = false;            // wake workers as soon as a slot is free
};

class OrderedWindow {
public:
    // Prepares item into slot, in lane; must not throw.
    using Prepare = std::function<void(size_t item, size_t slot, unsigned lane)>;
    // What an item counts against the budget while claimed.
    using Cost = std::function<uint64_t(size_t item)>;

    // The pool outlives this object. Nothing runs before start().
    OrderedWindow(WorkPool& pool, size_t count, WindowLimits limits, Prepare prepare, Cost cost = Cost());
    OrderedWindow(const OrderedWindow&) = delete;
    OrderedWindow& operator=(const OrderedWindow&) = delete;
    // Stops, and waits for the items under way.
    ~OrderedWindow();

    // The slots there are (at most limits.items, at most count, at least 1),
    // and the lanes.
    size_t slots() const { return slots_.size(); }
    unsigned lanes() const { return pool_.workers() + 1; }
    // The number of slots a window of these limits has.
    static size_t slotsFor(size_t count, const WindowLimits& limits);

    // Lets the workers start (once the caller's slot storage is ready).
    void start();

    // Waits until the next item is prepared, preparing it (or a later one)
    // here rather than waiting idle, and gives its slot. False when every
    // item has been handed over, or after stop() every item claimed before.
    bool next(size_t& slot);
    // The consumer is done with the item next() gave: its slot is free.
    void release();
    // The next item is not wanted: it is not prepared if it has not started
    // (else it is waited for), and its slot is free at once.
    void skip();
    // No item is claimed from now on; those under way are finished.
    void stop();

    // Items not yet handed over or skipped.
    size_t remaining() const;
    // The most that the items claimed ahead cost at any time.
    uint64_t mostCostWaiting() const;

private:
    struct Slot {
        bool claimed = false;  // its item is under way or prepared
        bool done = false;     // prepared
        uint64_t cost = 0;
    };

    uint64_t costOf(size_t item) const { return cost_ ? cost_(item) : 0; }
    bool mayClaim() const;    // under the lock: the next item may be claimed now
    bool endReached() const;  // under the lock: next() has nothing more to give
    // Under the lock (let go while it prepares): claims and prepares item next_.
    void prepareNext(std::unique_lock<std::mutex>& lock, unsigned lane);
    void pump(unsigned lane);   // a worker's task: prepares while the limits let it
    void wake();                // starts tasks for the free workers, if room was made
    void freeSlot(Slot& slot);  // under the lock: the slot of item taken_ is free

    WorkPool& pool_;
    const size_t count_;
    const WindowLimits limits_;
    const Prepare prepare_;
    const Cost cost_;
    std::vector<Slot> slots_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;   // the next item that may be claimed
    size_t taken_ = 0;  // the next item to hand over
    uint64_t waitingCost_ = 0;
    uint64_t mostCostWaiting_ = 0;
    std::vector<unsigned> freeLanes_;  // the workers' lanes no task holds
    bool started_ = false;
    bool stopped_ = false;
    bool handed_ = false;  // next() gave the slot of item taken_, not yet released
};

}  // namespace varnol
