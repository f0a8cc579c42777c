// The pool of worker threads: every task run once, and without workers each
// task run at once on the caller.
#include "pipeline/work_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace varnol {

namespace {

TEST(WorkPool, RunsEveryTaskOnce) {
    for (const unsigned workers : {0u, 1u, 3u}) {
        std::vector<std::atomic<int>> runs(500);
        {
            WorkPool pool(workers, 4);
            EXPECT_EQ(pool.workers(), workers);
            for (std::atomic<int>& run : runs) pool.submit([&run] { run.fetch_add(1); });
        }  // the pool's end runs what is still queued
        for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "task " << i << ", " << workers;
    }
}

TEST(WorkPool, WithoutWorkersRunsEachTaskAtOnceOnTheCaller) {
    WorkPool pool(0);
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    for (int i = 0; i < 5; ++i) {
        pool.submit([&, i] {
            order.push_back(i);
            onCaller = onCaller && std::this_thread::get_id() == caller;
        });
        EXPECT_EQ(order.size(), static_cast<size_t>(i + 1));  // already run
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onCaller);
}

TEST(WorkPool, ThreadsToUseTakesTheCountAskedOrOnePerCore) {
    EXPECT_EQ(threadsToUse(3), 3u);
    EXPECT_EQ(threadsToUse(0), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

}  // namespace varnol
