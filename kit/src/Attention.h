// What a busy looper has to look up from its messages for, kept in one word
// so that the loop tests all of it with one load per message: posts from
// other threads waiting to be taken into its ring, threads waiting for its
// lock, a pace to keep, and its own decision to quit.
#pragma once

#include <SupportDefs.h>

#include <atomic>

namespace kit {

class Attention {
public:
    bool Any() const { return Word() != 0; }
    // The whole word, for a test that folds it together with others.
    uint32 Word() const { return word_.load(std::memory_order_acquire); }

    // Set by a posting thread under the port's mutex, after its message.
    bool RemotePosts() const { return (word_.load(std::memory_order_acquire) & kRemotePosts) != 0; }
    void RaiseRemotePosts() { word_.fetch_or(kRemotePosts, std::memory_order_release); }
    void ClearRemotePosts() { word_.fetch_and(~kRemotePosts, std::memory_order_relaxed); }

    // The looper's thread only; never cleared, since the loop ends.
    void RaiseQuit() { word_.fetch_or(kQuit, std::memory_order_relaxed); }

    // The looper's thread only: set while program messages are paced or
    // held for their turn.
    bool Paced() const { return (word_.load(std::memory_order_relaxed) & kPaced) != 0; }
    void RaisePaced() { word_.fetch_or(kPaced, std::memory_order_relaxed); }
    void ClearPaced() { word_.fetch_and(~kPaced, std::memory_order_relaxed); }

    uint32 Waiters() const { return word_.load(std::memory_order_relaxed) >> kWaiterShift; }
    void AddWaiter() { word_.fetch_add(kOneWaiter, std::memory_order_relaxed); }
    void RemoveWaiter() { word_.fetch_sub(kOneWaiter, std::memory_order_relaxed); }

private:
    static constexpr uint32 kRemotePosts = 1;
    static constexpr uint32 kQuit = 2;
    static constexpr uint32 kPaced = 4;
    static constexpr int kWaiterShift = 3;
    static constexpr uint32 kOneWaiter = 1u << kWaiterShift;

    std::atomic<uint32> word_{0};
};

}  // namespace kit
