// The ordered window: every item handed over once and in order, with what
// its preparation left in its slot; never more items claimed ahead than the
// window holds, nor more cost than the budget (but for one item alone); no
// two preparations at once in one lane; without workers each item prepared
// on the consumer when asked for; skipped items not prepared; a stop that
// hands over what was claimed and nothing more.
#include "pipeline/ordered_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace varnol {

namespace {

// Raises most to value if it is below.
void raise(std::atomic<uint64_t>& most, uint64_t value) {
    uint64_t seen = most.load();
    while (seen < value && !most.compare_exchange_weak(seen, value)) {
    }
}

// What a preparation leaves in its slot: its item and a digest of it that
// takes some work, so that the workers overlap.
struct Filed {
    size_t item = SIZE_MAX;
    uint64_t digest = 0;
};

uint64_t digestOf(size_t item) {
    uint64_t state = item * 0x9E3779B97F4A7C15ull + 1;
    for (int round = 0; round < 2000; ++round) state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state;
}

struct WindowCase {
    unsigned workers;
    size_t count;
    size_t items;
    uint64_t budget;
    bool eager;
    uint64_t (*cost)(size_t item);
};

uint64_t costOne(size_t) { return 1; }
uint64_t costVaried(size_t item) { return 1 + (item * 7) % 13; }
// Every tenth item costs more than any budget of the cases.
uint64_t costWithGiants(size_t item) { return item % 10 == 3 ? 1000 : 2; }

void PrintTo(const WindowCase& given, std::ostream* out) {
    *out << given.workers << " workers, " << given.count << " items, window " << given.items << ", budget "
         << given.budget << (given.eager ? ", eager" : "");
}

class OrderedWindowCases : public testing::TestWithParam<WindowCase> {};

TEST_P(OrderedWindowCases, HandsEveryItemOverInOrderWithinTheLimits) {
    const WindowCase& given = GetParam();
    WorkPool pool(given.workers);
    WindowLimits limits;
    limits.items = given.items;
    limits.budget = given.budget;
    limits.eager = given.eager;
    std::vector<Filed> slots(OrderedWindow::slotsFor(given.count, limits));
    std::vector<std::atomic<bool>> laneBusy(given.workers + 1);
    std::atomic<bool> laneShared{false};
    std::atomic<uint64_t> ahead{0}, mostAhead{0}, costAhead{0}, mostCostOfSeveral{0};
    std::vector<std::atomic<int>> prepared(given.count);

    OrderedWindow window(
        pool, given.count, limits,
        [&](size_t item, size_t slot, unsigned lane) {
            if (lane >= laneBusy.size() || laneBusy[lane].exchange(true)) laneShared = true;
            prepared[item].fetch_add(1);
            const uint64_t nowAhead = ++ahead;
            const uint64_t nowCost = costAhead += given.cost(item);
            raise(mostAhead, nowAhead);
            if (nowAhead > 1) raise(mostCostOfSeveral, nowCost);
            slots[slot].item = item;
            slots[slot].digest = digestOf(item);
            laneBusy[lane] = false;
        },
        given.cost);
    ASSERT_EQ(window.slots(), slots.size());
    ASSERT_EQ(window.lanes(), given.workers + 1);
    window.start();

    size_t slot = 0;
    for (size_t item = 0; item < given.count; ++item) {
        ASSERT_EQ(window.remaining(), given.count - item);
        ASSERT_TRUE(window.next(slot)) << "item " << item;
        ASSERT_EQ(slots[slot].item, item);
        ASSERT_EQ(slots[slot].digest, digestOf(item));
        // Counted out before the window frees the slot: what is counted is
        // always among what the window holds claimed.
        --ahead;
        costAhead -= given.cost(item);
        window.release();
    }
    EXPECT_FALSE(window.next(slot));
    EXPECT_EQ(window.remaining(), 0u);
    for (size_t item = 0; item < given.count; ++item) EXPECT_EQ(prepared[item].load(), 1) << "item " << item;
    EXPECT_FALSE(laneShared.load());
    EXPECT_LE(mostAhead.load(), slots.size());
    EXPECT_LE(mostCostOfSeveral.load(), given.budget);
    uint64_t dearest = 0;
    for (size_t item = 0; item < given.count; ++item) dearest = std::max(dearest, given.cost(item));
    EXPECT_LE(window.mostCostWaiting(), std::max(given.budget, dearest));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, OrderedWindowCases,
    testing::Values(WindowCase{0, 50, 8, UINT64_MAX, false, costOne},       // on the consumer alone
                    WindowCase{1, 200, 4, UINT64_MAX, false, costOne},      // one worker, a small window
                    WindowCase{3, 500, 16, UINT64_MAX, false, costVaried},  // woken at half the window
                    WindowCase{3, 500, 12, UINT64_MAX, true, costOne},      // woken at every free slot
                    WindowCase{4, 400, 64, 20, false, costVaried},          // the budget binds, not the window
                    WindowCase{2, 300, 32, 10, true, costWithGiants},       // items dearer than the budget
                    WindowCase{4, 3, 64, UINT64_MAX, false, costOne},       // fewer items than workers
                    WindowCase{2, 1, 1, 0, false, costOne},                 // one item, no budget
                    WindowCase{2, 0, 8, UINT64_MAX, false, costOne}));      // nothing to do

TEST(OrderedWindow, WithoutWorkersPreparesEachItemOnTheConsumerWhenAskedFor) {
    WorkPool pool(0);
    const std::thread::id consumer = std::this_thread::get_id();
    std::vector<size_t> order;
    bool onConsumer = true;
    OrderedWindow window(pool, 5, WindowLimits(), [&](size_t item, size_t, unsigned lane) {
        order.push_back(item);
        onConsumer = onConsumer && lane == 0 && std::this_thread::get_id() == consumer;
    });
    window.start();
    EXPECT_TRUE(order.empty());  // nothing is prepared ahead
    size_t slot = 0;
    for (size_t item = 0; item < 5; ++item) {
        ASSERT_TRUE(window.next(slot));
        EXPECT_EQ(order.size(), item + 1);
        window.release();
    }
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onConsumer);
}

TEST(OrderedWindow, SkippedItemsAreNotHandedOverAndWithoutWorkersNotPrepared) {
    for (const unsigned workers : {0u, 2u}) {
        WorkPool pool(workers);
        std::vector<size_t> slots(4, SIZE_MAX);
        std::vector<std::atomic<int>> prepared(20);
        OrderedWindow window(pool, 20, WindowLimits{4, UINT64_MAX, false}, [&](size_t item, size_t slot, unsigned) {
            prepared[item].fetch_add(1);
            slots[slot] = item;
        });
        window.start();
        std::vector<size_t> handed;
        size_t slot = 0;
        for (size_t item = 0; item < 20; ++item) {
            if (item % 3 == 1) {
                window.skip();
                continue;
            }
            ASSERT_TRUE(window.next(slot));
            handed.push_back(slots[slot]);
            window.release();
        }
        EXPECT_FALSE(window.next(slot));
        std::vector<size_t> wanted;
        for (size_t item = 0; item < 20; ++item) {
            if (item % 3 != 1) wanted.push_back(item);
        }
        EXPECT_EQ(handed, wanted) << workers << " workers";
        for (size_t item = 0; item < 20; ++item) {
            EXPECT_LE(prepared[item].load(), 1) << "item " << item;
            if (workers == 0 && item % 3 == 1) {
                EXPECT_EQ(prepared[item].load(), 0) << "item " << item;
            }
        }
    }
}

TEST(OrderedWindow, AStopHandsOverWhatWasClaimedAndClaimsNoMore) {
    for (const unsigned workers : {0u, 3u}) {
        WorkPool pool(workers);
        std::vector<size_t> slots(8, SIZE_MAX);
        std::atomic<size_t> prepared{0};
        OrderedWindow window(pool, 10000, WindowLimits{8, UINT64_MAX, true}, [&](size_t item, size_t slot, unsigned) {
            ++prepared;
            slots[slot] = item;
        });
        window.start();
        size_t slot = 0;
        size_t handed = 0;
        for (; handed < 10; ++handed) {
            ASSERT_TRUE(window.next(slot));
            window.release();
        }
        window.stop();
        while (window.next(slot)) {
            ASSERT_EQ(slots[slot], handed) << workers << " workers";
            ++handed;
            window.release();
        }
        EXPECT_LE(handed, 10u + 8u);
        EXPECT_EQ(prepared.load(), handed) << "every item claimed is prepared and handed over";
    }
}

TEST(OrderedWindow, NextReleasesTheItemItGaveBefore) {
    WorkPool pool(2);
    std::vector<size_t> slots(2, SIZE_MAX);
    OrderedWindow window(pool, 6, WindowLimits{2, UINT64_MAX, false},
                         [&](size_t item, size_t slot, unsigned) { slots[slot] = item; });
    window.start();
    size_t slot = 0;
    for (size_t item = 0; item < 6; ++item) {
        ASSERT_TRUE(window.next(slot));  // no release between: the window would stall if it did not free the slot
        EXPECT_EQ(slots[slot], item);
    }
    EXPECT_FALSE(window.next(slot));
}

}  // namespace

}  // namespace varnol
