#include "pipeline/background_job.h"

#include <memory>

namespace varnol {

void BackgroundJob::start(const std::function<void()>& job) {
    wait();
    try {
        pool_ = std::make_unique<WorkPool>(1, 1);
        if (pool_->workers() == 1) {
            pool_->submit(job);
            return;
        }
    } catch (...) {
        // No room for the pool or the task: the job runs here.
    }
    pool_.reset();
    job();
}

}  // namespace varnol
