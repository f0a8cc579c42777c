/*
 * Hands tasks from submitting threads to workers through one deque under one mutex. submit waits
 * for room and signals a task; work does the reverse. At shutdown workers return only once the
 * queue is empty.
 */
#include "pipeline/work_pool.h"

#include <algorithm>
#include <utility>

namespace varnol {

WorkPool::WorkPool(unsigned workers, size_t queueLength) : queueLength_(std::max<size_t>(1, queueLength)) {
    for (unsigned i = 0; i < workers; ++i) {
        try {
            // threads_ is the last member, so the mutex, conditions and flag exist before a worker
            // uses them.
            threads_.emplace_back([this] { work(); });
        } catch (...) {
            break;  // fewer workers than asked: the queue is shared all the same
        }
    }
}

WorkPool::~WorkPool() {
    {
        // Without the mutex, a worker between its check and its sleep could miss the wake-up, and
        // join would hang.
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    taskReady_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkPool::submit(std::function<void()> task) {
    if (threads_.empty()) {
        task();
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        roomMade_.wait(lock, [this] { return queue_.size() < queueLength_; });
        queue_.push_back(std::move(task));
    }
    taskReady_.notify_one();
}

void WorkPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            taskReady_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty()) return;  // ending, and nothing is left to run
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        roomMade_.notify_one();
        // Runs unlocked, so other workers can take tasks meanwhile.
        task();
    }
}

unsigned threadsToUse(unsigned asked) {
    if (asked != 0) return asked;
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace varnol
