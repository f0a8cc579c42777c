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
struct fuse_session;

namespace varnol::mount {

class MountedFilesystem {
public:
    MountedFilesystem(std::vector<std::string> archives, std::unique_ptr<MountState> first, uint64_t cacheBytes);
    ~MountedFilesystem();

    // Messages go to syslog from here on (once the program has left the terminal).
    void reportToSyslog() { syslog_ = true; }
    // The session whose kernel caches are told when a new state replaces the old.
    void attachSession(fuse_session* session) { session_ = session; }
    // Polls the archives every half second from a thread of its own.
    void startWatching();
    void stopWatching();

    static const fuse_operations& operations();

    std::shared_ptr<const MountState> current() const;
    EntryCache& cache() { return cache_; }
    void reportDamaged(uint64_t key, const ReadFailure& failure);
    void reportLine(const std::string& line);
    // Builds a new state when the archives changed; true when one was swapped
    // in. Called from the watcher's thread only.
    bool refresh();

private:
    void watch();
    // Drops what the kernel keeps of the old state's tree: every name below
    // the root (so that each path is looked up again) and the root's attributes.
    void invalidateKernelCache(const MountState& old);

    const std::vector<std::string> archives_;
    mutable std::mutex stateMutex_;
    std::shared_ptr<const MountState> state_;
    uint64_t generation_ = 1;
    EntryCache cache_;
    std::mutex reportMutex_;
    std::set<uint64_t> reported_;
    std::string lastRefreshError_;
    std::atomic<fuse_session*> session_{nullptr};
    // The state replaced at the last poll: its names are dropped once more at
    // the next, for an answer made from it that reached the kernel after the first time.
    std::shared_ptr<const MountState> replaced_;
    bool syslog_ = false;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace varnol::mount
