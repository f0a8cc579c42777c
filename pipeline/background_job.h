// One job run beside the caller on a thread of its own, or here, at once,
// when the system gives no thread. wait(), or the end of this object, waits
// for it. The job must not throw.
#pragma once

#include <functional>
#include <memory>

#include "pipeline/work_pool.h"

namespace varnol {

class BackgroundJob {
public:
    BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() { wait(); }

    void start(const std::function<void()>& job);
    void wait() { pool_.reset(); }

private:
    std::unique_ptr<WorkPool> pool_;
};

}  // namespace varnol
