// Ends a test that runs longer than a minute and a half (a mount that no
// longer answers): its mounts are taken down and the program exits with a
// failure, so no mount or program is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "mount_fixture.h"

namespace varnol {

namespace {

class Watchdog : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override {
        name_ = std::string(test.test_suite_name()) + "." + test.name();
        std::unique_lock<std::mutex> lock(mutex_);
        running_ = true;
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> guard(mutex_);
            if (!ended_.wait_for(guard, std::chrono::seconds(90), [this] { return !running_; })) {
                std::fprintf(stderr, "%s: no answer after 90 seconds, its mounts are taken down\n", name_.c_str());
                LiveMounts::get().takeDown();
                std::_Exit(1);
            }
        });
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
        }
        ended_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::string name_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    std::thread thread_;
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return true;
}();

}  // namespace

}  // namespace varnol
