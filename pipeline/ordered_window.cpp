#include "pipeline/ordered_window.h"

#include <algorithm>
#include <utility>

namespace varnol {

size_t OrderedWindow::slotsFor(size_t count, const WindowLimits& limits) {
    return std::max<size_t>(1, std::min(limits.items, count));
}

OrderedWindow::OrderedWindow(WorkPool& pool, size_t count, WindowLimits limits, Prepare prepare, Cost cost)
    : pool_(pool),
      count_(count),
      limits_(limits),
      prepare_(std::move(prepare)),
      cost_(std::move(cost)),
      slots_(slotsFor(count, limits)) {
    for (unsigned lane = pool_.workers(); lane >= 1; --lane) freeLanes_.push_back(lane);
}

OrderedWindow::~OrderedWindow() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.wait(lock, [this] { return freeLanes_.size() == pool_.workers(); });
}

bool OrderedWindow::mayClaim() const {
    if (stopped_ || next_ >= count_ || next_ >= taken_ + slots_.size()) return false;
    // The first item claimed ahead goes whatever it costs; the others within the budget.
    return waitingCost_ == 0 || waitingCost_ + costOf(next_) <= limits_.budget;
}

bool OrderedWindow::endReached() const { return taken_ >= (stopped_ ? next_ : count_); }

size_t OrderedWindow::remaining() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return count_ - taken_;
}

uint64_t OrderedWindow::mostCostWaiting() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return mostCostWaiting_;
}

void OrderedWindow::start() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
    }
    wake();
}

void OrderedWindow::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

void OrderedWindow::wake() {
    if (pool_.workers() == 0) return;  // each item is prepared when it is asked for
    std::vector<unsigned> lanes;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) return;
        // Unless eager, workers are woken once half the window is free, to
        // prepare many items each time rather than one.
        if (!limits_.eager && next_ - taken_ > slots_.size() / 2) return;
        // No more workers than there are items they may claim now: the
        // others would only wake to find nothing.
        const size_t room = mayClaim() ? std::min(slots_.size() - (next_ - taken_), count_ - next_) : 0;
        while (!freeLanes_.empty() && lanes.size() < room) {
            lanes.push_back(freeLanes_.back());
            freeLanes_.pop_back();
        }
    }
    for (size_t i = 0; i < lanes.size(); ++i) {
        try {
            const unsigned lane = lanes[i];
            pool_.submit([this, lane] { pump(lane); });
        } catch (...) {
            // No room for the task: the items are prepared when asked for.
            const std::lock_guard<std::mutex> lock(mutex_);
            freeLanes_.insert(freeLanes_.end(), lanes.begin() + static_cast<std::ptrdiff_t>(i), lanes.end());
            changed_.notify_all();
            return;
        }
    }
}

void OrderedWindow::pump(unsigned lane) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (mayClaim()) prepareNext(lock, lane);
    freeLanes_.push_back(lane);
    changed_.notify_all();
}

void OrderedWindow::prepareNext(std::unique_lock<std::mutex>& lock, unsigned lane) {
    const size_t item = next_++;
    const size_t index = item % slots_.size();
    Slot& slot = slots_[index];
    slot.claimed = true;
    slot.cost = costOf(item);
    waitingCost_ += slot.cost;
    mostCostWaiting_ = std::max(mostCostWaiting_, waitingCost_);
    lock.unlock();
    prepare_(item, index, lane);
    lock.lock();
    slot.done = true;
    changed_.notify_all();
}

bool OrderedWindow::next(size_t& slotIndex) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (handed_) {
        // The item given before was not released: it is now.
        freeSlot(slots_[taken_ % slots_.size()]);
        lock.unlock();
        wake();
        lock.lock();
    }
    if (endReached()) return false;
    slotIndex = taken_ % slots_.size();
    Slot& slot = slots_[slotIndex];
    // Not claimed by a worker (next_ is then this item): it is prepared here,
    // now. Rather than wait for a worker, a later item is prepared here.
    while (!slot.done) {
        if (!slot.claimed || mayClaim()) {
            prepareNext(lock, 0);
        } else {
            changed_.wait(lock);
        }
    }
    handed_ = true;
    return true;
}

void OrderedWindow::release() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!handed_) return;
        freeSlot(slots_[taken_ % slots_.size()]);
    }
    wake();
}

void OrderedWindow::skip() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (handed_) freeSlot(slots_[taken_ % slots_.size()]);
        if (endReached()) return;
        Slot& slot = slots_[taken_ % slots_.size()];
        if (!slot.claimed) {
            next_ = taken_ + 1;  // never prepared
        } else {
            changed_.wait(lock, [&slot] { return slot.done; });
        }
        freeSlot(slot);
    }
    wake();
}

void OrderedWindow::freeSlot(Slot& slot) {
    waitingCost_ -= slot.cost;
    slot = Slot();
    ++taken_;
    handed_ = false;
    changed_.notify_all();
}

}  // namespace varnol
