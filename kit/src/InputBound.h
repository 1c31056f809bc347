// The bound on a window's input.
//
// Input from a display is a system message, never refused for the program's
// messages, and bounded by a count of its own: once kCapacity input messages
// wait, a display that posts more waits too (or is told to try again), so
// memory stays bounded however fast input comes.
//
// The invariant: Waiting() counts the input messages in the port's inbox and
// in its self-queue, and never exceeds kCapacity, since a post is admitted
// only below it.  A display that waits for room registers before it looks
// again, and the looper looks for waiters after it takes an input message,
// so one of the two sees the other.
#pragma once

#include "Check.h"

#include <SupportDefs.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kit {

class InputBound {
public:
    static constexpr uint32 kCapacity = 1024;

    // Whether to wait for room or to be told to try again.
    enum class Mode { kWait, kTry };

    // Under the port's mutex.
    bool HasRoom() const { return Waiting() < kCapacity; }
    // Sleeps on the port's mutex until there is room or `closed`.
    void WaitForRoom(std::unique_lock<std::mutex>& lock, const bool& closed)
    {
        waiters_.fetch_add(1);
        while (!closed && !HasRoom())
            room_.wait(lock);
        waiters_.fetch_sub(1);
    }
    // Counts a post that HasRoom() let in; Refund() takes it back when the
    // port refused it after all.
    void Admit()
    {
        KIT_CHECK(HasRoom());
        waiting_.fetch_add(1);
    }
    void Refund() { waiting_.fetch_sub(1); }

    // The looper's thread: an input message left the queue.  `mutex` is
    // the port's.
    void Took(std::mutex& mutex)
    {
        KIT_CHECK(Waiting() > 0);
        waiting_.fetch_sub(1);
        if (waiters_.load() > 0) {
            std::lock_guard lock(mutex);
            room_.notify_all();
        }
    }

    // Under the port's mutex, as it closes.
    void WakeAll() { room_.notify_all(); }

    uint32 Waiting() const { return waiting_.load(); }

private:
    std::condition_variable room_;  // posts waiting for room
    std::atomic<uint32> waiting_{0};
    std::atomic<int> waiters_{0};
};

}  // namespace kit
