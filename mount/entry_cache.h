// The inflated entries the mount holds, bounded by their bytes: the entry
// used longest ago goes first when room is needed. An entry is inflated
// once however many threads ask for it at the same time: the others wait for
// the first one's result. Safe to use from several threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "archive/archive_reader.h"

namespace varnol::mount {

// One entry's bytes, as the archive reader inflated them.
struct InflatedEntry {
    EntryBuffer buffer;
    size_t size() const { return buffer.length; }
    const uint8_t* data() const { return buffer.bytes.get(); }
};
using InflatedBytes = std::shared_ptr<const InflatedEntry>;

class EntryCache {
public:
    explicit EntryCache(uint64_t capacityBytes) : capacity_(capacityBytes) {}

    uint64_t capacity() const { return capacity_; }
    // Whether an entry of that length is ever held.
    bool takes(uint64_t length) const { return length <= capacity_; }

    // The held bytes of key, or nullptr.
    InflatedBytes find(uint64_t key);
    // The held bytes of key, else what load makes (held when it fits; a
    // failed load, nullptr, is not held and the next call tries again).
    InflatedBytes get(uint64_t key, const std::function<InflatedBytes()>& load);

    uint64_t heldBytes() const;
    uint64_t loads() const;

private:
    struct Held {
        InflatedBytes bytes;
        std::list<uint64_t>::iterator age;
    };
    void holdLocked(uint64_t key, const InflatedBytes& bytes);

    const uint64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable loaded_;
    std::map<uint64_t, Held> held_;
    std::list<uint64_t> ages_;  // most recently used first
    std::map<uint64_t, int> loading_;
    uint64_t heldBytes_ = 0;
    uint64_t loads_ = 0;
};

}  // namespace varnol::mount
