// The mount itself: the FUSE operations over the current MountState, the
// cache of inflated entries, the watcher that swaps in a new state when the
// archives change, and the one-line reports of damaged entries.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mount/entry_cache.h"
#include "mount/mounted_set.h"

struct fuse_operations;

namespace mount {

class MountedFilesystem {
public:
    MountedFilesystem(std::vector<std::string> archives, std::unique_ptr<MountState> first, uint64_t cacheBytes);
    ~MountedFilesystem();

    // Messages go to syslog from here on (once the program has left the terminal).
    void reportToSyslog() { syslog_ = true; }
    // Polls the archives every half second from a thread of its own.
    void startWatching();
    void stopWatching();

    static const fuse_operations& operations();

    std::shared_ptr<const MountState> current() const;
    EntryCache& cache() { return cache_; }
    void reportDamaged(uint64_t key, const ReadFailure& failure);
    void reportLine(const std::string& line);
    // Builds a new state when the archives changed; true when one was swapped in.
    bool refresh();

private:
    void watch();

    const std::vector<std::string> archives_;
    mutable std::mutex stateMutex_;
    std::shared_ptr<const MountState> state_;
    uint64_t generation_ = 1;
    EntryCache cache_;
    std::mutex reportMutex_;
    std::set<uint64_t> reported_;
    std::string lastRefreshError_;
    bool syslog_ = false;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace mount
