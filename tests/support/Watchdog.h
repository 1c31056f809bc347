// A per-test watchdog.  Each test gets CURVES_TEST_WATCHDOG seconds (default
// 300, or 1,000 where TimeScale() stretches the runs' own limits: under
// ThreadSanitizer on two cores, eight tests at once took the random runs and
// the input flood past 300 s; ctest's own limit there is 1,200); a test
// that takes longer aborts the executable with its name, so a hang shows up
// as a failure at once.
#pragma once

#include "Headless.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace curves::test {

class Watchdog : public testing::EmptyTestEventListener {
public:
    Watchdog()
    {
        if (TimeScale() > 1)
            limit_ = std::chrono::seconds(1000);
        if (const char* s = std::getenv("CURVES_TEST_WATCHDOG"))
            limit_ = std::chrono::seconds(std::atoi(s));
        thread_ = std::thread([this] { Watch(); });
    }
    ~Watchdog() override
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void OnTestStart(const testing::TestInfo& info) override
    {
        std::lock_guard lock(mutex_);
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        deadline_ = std::chrono::steady_clock::now() + limit_;
        running_ = true;
        cv_.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        cv_.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!running_) {
                cv_.wait(lock);
                continue;
            }
            // A timeout alone proves nothing, since the mutex is retaken before wait_until
            // returns. If one test ends and the next starts in that gap, deadline_ has moved on
            // and the loop waits again.
            if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && running_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "watchdog: %s still running after %lld s\n", name_.c_str(),
                             static_cast<long long>(limit_.count()));
                std::abort();
            }
        }
    }

    std::chrono::seconds limit_{300};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string name_;
    std::chrono::steady_clock::time_point deadline_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

class WatchdogEnvironment : public testing::Environment {
public:
    // The listener list takes ownership and deletes the Watchdog, which joins its thread.
    void SetUp() override { testing::UnitTest::GetInstance()->listeners().Append(new Watchdog); }
};

}  // namespace curves::test
