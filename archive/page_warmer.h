// Maps fresh memory ahead of use: a second thread has the system map (and
// zero-fill) the pages of buffers while this thread does other work, which
// then writes them without waiting for the system page by page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/hints.h"

class PageWarmer {
public:
    PageWarmer() = default;
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;
    ~PageWarmer() { wait(); }

    // Starts on a second thread, first with a buffer that this thread may be
    // filling meanwhile (mapped only where the system can do so without
    // writing: platform::mapForWriting), then with one that nobody uses until
    // wait() returns (mapped by writing a zero into each page). Either may be
    // empty. Without a thread to be had nothing is done: the pages are then
    // mapped when they are first written.
    void start(void* shared, size_t sharedBytes, void* own, size_t ownBytes) {
        wait();
        try {
            thread_ = std::thread([=] {
                if (shared != nullptr && sharedBytes > 0) platform::mapForWriting(shared, sharedBytes);
                if (own != nullptr && ownBytes > 0 && !platform::mapForWriting(own, ownBytes)) {
                    touch(static_cast<uint8_t*>(own), ownBytes);
                }
            });
        } catch (...) {
            // no thread: nothing to gain from mapping here
        }
    }

    void wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    static void touch(uint8_t* start, size_t bytes) {
        constexpr size_t kPage = 4096;
        volatile uint8_t* bytesAt = start;
        for (size_t at = 0; at < bytes; at += kPage) bytesAt[at] = 0;
        bytesAt[bytes - 1] = 0;
    }

    std::thread thread_;
};
