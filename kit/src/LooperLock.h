// The lock of a looper.
//
// The looper's thread keeps it for as long as it has messages to handle, so
// a busy looper takes no lock per message.  Another thread that wants it
// registers as a waiter in the looper's attention word; the looper lets it
// in between two messages, and sleeps until the waiter has had it.  The
// lock is recursive: a hook may lock its own looper again.
#pragma once

#include "Attention.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace kit {

class LooperLock {
public:
    explicit LooperLock(Attention& attention) : attention_(attention) {}

    void Lock()
    {
        const auto me = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        attention_.AddWaiter();
        mutex_.lock();
        attention_.RemoveWaiter();
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
        // A looper that let this thread in sleeps until it is in.
        grants_.fetch_add(1, std::memory_order_release);
        grants_.notify_one();
    }

    void Unlock()
    {
        if (--depth_ > 0)
            return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

    bool IsLockedByMe() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // The looper's thread, between two messages: if another thread waits for
    // the lock, hands it over and takes it back once that thread has had it.
    // A waiter registers before it asks for the mutex, so once the mutex is
    // free it is bound to take it.
    void LetWaitersIn()
    {
        if (attention_.Waiters() == 0)
            return;
        const unsigned granted = grants_.load(std::memory_order_acquire);
        const int depth = depth_;
        depth_ = 0;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
        grants_.wait(granted, std::memory_order_acquire);
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        depth_ = depth;
    }

    // Releases the lock entirely, whatever its depth, and returns the depth
    // to restore with Reacquire().  The looper's thread does this before it
    // sleeps.
    int ReleaseAll()
    {
        const int depth = depth_;
        depth_ = 0;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
        return depth;
    }
    void Reacquire(int depth)
    {
        Lock();
        depth_ = depth;
    }

private:
    Attention& attention_;
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // touched by the owner only
    std::atomic<unsigned> grants_{0};
};

}  // namespace kit
