/*
 * Keeps inflated entries by key under one mutex, with a list of keys in order of use. A miss in
 * get marks the key as loading, runs load without the lock and wakes the waiting threads, which
 * then look again from the start. Callers share ownership of the bytes, so an entry dropped for
 * room stays valid for those still using it.
 */
#include "mount/entry_cache.h"

namespace varnol::mount {

InflatedBytes EntryCache::find(uint64_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = held_.find(key);
    if (found == held_.end()) return nullptr;
    ages_.splice(ages_.begin(), ages_, found->second.age);
    return found->second.bytes;
}

InflatedBytes EntryCache::get(uint64_t key, const std::function<InflatedBytes()>& load) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto found = held_.find(key);
        if (found != held_.end()) {
            ages_.splice(ages_.begin(), ages_, found->second.age);
            return found->second.bytes;
        }
        if (loading_.count(key) == 0) break;
        // After a failed load, or one too large to hold, a woken thread finds neither bytes nor
        // mark and loads the entry itself.
        loaded_.wait(lock);
    }
    loading_[key] = 1;
    ++loads_;
    lock.unlock();
    InflatedBytes bytes;
    try {
        bytes = load();
    } catch (...) {
        // An exception must not escape here: the mark would stay and threads waiting for this key
        // would never go on.
        bytes = nullptr;
    }
    lock.lock();
    loading_.erase(key);
    if (bytes != nullptr && bytes->size() <= capacity_) holdLocked(key, bytes);
    loaded_.notify_all();
    return bytes;
}

void EntryCache::holdLocked(uint64_t key, const InflatedBytes& bytes) {
    // Needs the mutex held, a key not yet held and bytes within capacity_. With a capacity of 100
    // and 40 and 50 held, adding 30 drops the older 40 and leaves 80.
    while (!ages_.empty() && heldBytes_ + bytes->size() > capacity_) {
        const auto oldest = held_.find(ages_.back());
        heldBytes_ -= oldest->second.bytes->size();
        held_.erase(oldest);
        ages_.pop_back();
    }
    ages_.push_front(key);
    held_[key] = Held{bytes, ages_.begin()};
    heldBytes_ += bytes->size();
}

uint64_t EntryCache::heldBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heldBytes_;
}

uint64_t EntryCache::loads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loads_;
}

}  // namespace varnol::mount
