#include "pipeline/shared_loop.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "pipeline/work_pool.h"

namespace varnol {

void forEachShared(size_t count, unsigned threads, const std::function<void(size_t)>& body) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++) body(i);
    };
    const size_t helpers = std::min<size_t>(threadsToUse(threads), std::max<size_t>(count, 1)) - 1;
    std::unique_ptr<WorkPool> pool;
    try {
        pool = std::make_unique<WorkPool>(static_cast<unsigned>(helpers), std::max<size_t>(helpers, 1));
        for (unsigned i = 0; i < pool->workers(); ++i) pool->submit(work);
    } catch (...) {
        // No room for the pool or its tasks: the threads there are do the work.
    }
    work();
    pool.reset();  // the helpers find nothing left and end
}

}  // namespace varnol
