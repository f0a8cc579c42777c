// A small pool of worker threads that run tasks from a bounded queue.
//
// Tasks run in the order they were given, each on whichever worker is free.
// submit waits (it never spins) while the queue is full, so a producer can
// never get far ahead of the workers. A pool of no workers runs each task at
// once on the thread that submits it, so code written for the pool also runs
// single-threaded, in the very same order. A task must not throw; what it
// shares with its submitter it guards itself. The destructor runs what is
// still queued and joins the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnol {

class WorkPool {
public:
    // workers: threads started (fewer when the system refuses more);
    // queueLength: tasks that may wait (at least 1).
    explicit WorkPool(unsigned workers, size_t queueLength = 64);
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;
    ~WorkPool();

    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

    // Queues one task, waiting while the queue is full (with no workers:
    // runs it now).
    void submit(std::function<void()> task);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable taskReady_;  // a task was queued, or the pool ends
    std::condition_variable roomMade_;   // a task left the queue
    std::deque<std::function<void()>> queue_;
    size_t queueLength_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

// How many threads a job given `asked` should use: asked itself, or with 0
// the number of cores of the machine (at least 1).
unsigned threadsToUse(unsigned asked);

}  // namespace varnol
