// The shared loop and the job beside the caller: every item of the loop done
// once whatever the thread count, and a job's work seen by the caller once
// it has waited.
#include "pipeline/shared_loop.h"
#include "pipeline/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace varnol {

namespace {

TEST(SharedLoop, DoesEveryItemOnce) {
    struct Case {
        size_t count;
        unsigned threads;
    };
    for (const Case& given : {Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{3, 8}, Case{1000, 4}, Case{257, 0}}) {
        std::vector<std::atomic<int>> runs(given.count);
        forEachShared(given.count, given.threads, [&](size_t i) { runs[i].fetch_add(1); });
        for (size_t i = 0; i < given.count; ++i) {
            ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << given.count << ", " << given.threads;
        }
    }
}

TEST(SharedLoop, OnOneThreadRunsInOrderOnTheCaller) {
    std::vector<size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    forEachShared(6, 1, [&](size_t i) {
        order.push_back(i);
        onCaller = onCaller && std::this_thread::get_id() == caller;
    });
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(onCaller);
}

TEST(BackgroundJob, ItsWorkIsSeenAfterWaitAndAfterItsEnd) {
    std::vector<int> made;
    BackgroundJob job;
    job.start([&made] {
        for (int i = 0; i < 1000; ++i) made.push_back(i);
    });
    job.wait();
    ASSERT_EQ(made.size(), 1000u);
    EXPECT_EQ(made.back(), 999);

    int second = 0;
    {
        BackgroundJob again;
        again.start([&second] { second = 42; });
    }  // its end waits for it
    EXPECT_EQ(second, 42);
}

TEST(BackgroundJob, ASecondStartWaitsForTheFirstJob) {
    std::vector<int> order;
    BackgroundJob job;
    job.start([&order] { order.push_back(1); });
    job.start([&order] { order.push_back(2); });
    job.wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace

}  // namespace varnol
