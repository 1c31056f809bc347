// Whether a looper is idle, for those who wait until it is: under the
// port's mutex.
//
// The invariant: the looper is idle exactly while it sleeps with no program
// message held for its turn and no post of another thread waiting to be
// taken in; it has done its steps while it sleeps with none left to let
// through.  Sleep() and Awake() bracket every sleep of the looper.
#pragma once

#include "Attention.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace kit {

class Idle {
public:
    using Clock = std::chrono::steady_clock;

    // The looper goes to sleep, holding program messages or not, with the
    // steps it may still let through; those who wait are told.
    void Sleep(bool holding, uint64_t steps_left)
    {
        sleeping_ = true;
        holding_ = holding;
        steps_left_ = steps_left;
        changed_.notify_all();
    }
    void Awake()
    {
        sleeping_ = false;
        holding_ = false;
    }
    // A poster about to wake the looper: true when it slept, and then it
    // no longer counts as sleeping.
    bool WakeSleeper() { return std::exchange(sleeping_, false); }

    // Until the looper is idle, or `closed`; false when the deadline passes
    // first.
    bool WaitIdle(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, const bool& closed,
                  const Attention& attention)
    {
        return changed_.wait_until(lock, deadline,
                                   [&] { return closed || (sleeping_ && !holding_ && !attention.RemotePosts()); });
    }
    // Until the looper sleeps with its steps done, or `closed`.
    bool WaitStepped(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, const bool& closed,
                     const Attention& attention)
    {
        return changed_.wait_until(lock, deadline, [&] {
            return closed || (sleeping_ && !attention.RemotePosts() && steps_left_ == 0);
        });
    }

    // As the port closes.
    void WakeAll() { changed_.notify_all(); }

private:
    std::condition_variable changed_;
    bool sleeping_ = false;
    bool holding_ = false;     // the looper sleeps with program messages held
    uint64_t steps_left_ = 0;  // as the looper left them when it slept
};

}  // namespace kit
