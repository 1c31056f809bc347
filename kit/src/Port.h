// The message queue of a looper.
//
// Messages posted by the looper's own thread go straight into a ring that
// only that thread touches: no lock and no atomic read-modify-write.  Other
// threads append to a second queue under a mutex and raise a flag; the
// looper moves that queue into its ring before it takes its next message and
// before it appends a message of its own, so messages keep the order in
// which they were posted, whichever thread posted them.  The looper sleeps
// only when both are empty.  Whether other threads have posted is a bit of
// the looper's attention word (Attention.h), which the loop tests once per
// message.
//
// A program's post is refused once the capacity's worth of program messages
// wait; system messages (input, resizes, updates, quit requests sent by the
// kit) are always taken and do not count, so a flood of input never makes a
// program's post fail.  A message's fields are kept in a pool of slots that is
// reused, so a steady stream of messages allocates nothing.
#pragma once

#include "Attention.h"

#include <Message.h>
#include <SupportDefs.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kit {

enum class Sender { kProgram, kSystem };

class Port {
public:
    explicit Port(uint32 capacity);

    // The looper's thread only.  The first two are the path of every step of
    // an animation, so they are inline.
    status_t PostLocal(uint32 what, Sender sender)
    {
        // Anything out of the ordinary (other threads' posts to take in
        // first, a system message, a full ring or capacity) goes the long
        // way, so that this path calls nothing and needs no stack frame.
        // Below fast_limit_ the ring has a free entry and the capacity has
        // room for one more program message.
        const size_t size = size_.load(std::memory_order_relaxed);
        if (RemotePending() || sender != Sender::kProgram || size >= fast_limit_) [[unlikely]]
            return PostLocalSlowly(what, sender);
        ring_[(head_ + size) & mask_] = std::bit_cast<uint64_t>(Entry{what, kNoSlot});
        size_.store(size + 1, std::memory_order_relaxed);
        return B_OK;
    }
    // Moves the next message into `out`; false when there is none.
    bool Next(BMessage& out)
    {
        TakeInRemote();
        return NextOfRing(out);
    }
    // Next() in two halves, for a loop that has just found its attention
    // word clear and so knows that there is nothing to take in: posts that
    // other threads make after that are taken at its next message.
    void TakeInRemote()
    {
        if (RemotePending()) [[unlikely]]
            Drain();
    }
    bool NextOfRing(BMessage& out)
    {
        const size_t size = size_.load(std::memory_order_relaxed);
        if (size == 0)
            return false;
        const uint64_t entry = ring_[head_];
        head_ = (head_ + 1) & mask_;
        size_.store(size - 1, std::memory_order_relaxed);
        // Anything but a program's message with only a code has a slot.
        if (entry > UINT32_MAX) [[unlikely]]
            return TakeStored(std::bit_cast<Entry>(entry), out);
        out.what = static_cast<uint32>(entry);
        out.MakeEmpty();
        return true;
    }
    status_t PostLocal(const BMessage& message, Sender sender);
    // Sleeps until another thread posts or the port closes.  While it sleeps
    // the looper counts as idle.
    void Wait();

    // Any thread.
    status_t Post(uint32 what, Sender sender);
    status_t Post(const BMessage& message, Sender sender);
    // Waits until the looper has nothing waiting and is handling nothing, or
    // has quit.  False when the deadline passes first.
    bool WaitIdle(std::chrono::steady_clock::time_point deadline);
    // Refuses every later post and wakes every waiter.  The looper's thread
    // calls it when the loop ends.
    void Close();

    uint32 Capacity() const { return capacity_; }
    // The looper's attention word, which the port shares with its lock.
    Attention& AttentionWord() { return attention_; }

private:
    // Slots and remote data are numbered from 1, so that a program's message
    // with only a code is its code, zero-extended.
    static constexpr uint32 kNoSlot = 0;
    static constexpr uint32 kSystemBit = 0x80000000;

    // A program's message with only a code has slot kNoSlot exactly: the one
    // case NextOfRing() handles inline.
    struct Entry {
        uint32 what;
        uint32 slot;  // 1 + index into the pool, or kNoSlot; kSystemBit for a system message
    };
    struct Remote {
        uint32 what;
        uint32 data;  // 1 + index into remote_data_, or kNoSlot; kSystemBit likewise
    };

    bool RemotePending() const { return attention_.RemotePosts(); }
    // Program messages waiting in both queues; posting threads read the
    // counts unlocked, so the sum may lag by the posts in flight.
    bool HasRoom() const
    {
        const int64_t program = int64_t(size_.load(std::memory_order_relaxed)) -
                                int64_t(system_.load(std::memory_order_relaxed)) +
                                int64_t(remote_program_.load(std::memory_order_relaxed));
        return program < int64_t(capacity_);
    }
    void CountSystem(int delta)
    {
        system_.store(system_.load(std::memory_order_relaxed) + size_t(delta), std::memory_order_relaxed);
        UpdateFastLimit();
    }
    // The ring's length, or less if the capacity ends first.  Posts from
    // other threads do not lower it: a local post that does not see them
    // treats them as still in flight, as a posting thread may.
    void UpdateFastLimit()
    {
        fast_limit_ = std::min(mask_ + 1, size_t(capacity_) + system_.load(std::memory_order_relaxed));
    }
    void Push(Entry entry)
    {
        const size_t size = size_.load(std::memory_order_relaxed);
        if (size > mask_) [[unlikely]]
            Grow();
        // One 8-byte store, read back by one 8-byte load: a message written
        // in two halves could not be forwarded to the load that takes it.
        ring_[(head_ + size) & mask_] = std::bit_cast<uint64_t>(entry);
        size_.store(size + 1, std::memory_order_relaxed);
    }
    void Grow();
    void Drain();
    [[gnu::noinline]] status_t PostLocalSlowly(uint32 what, Sender sender);
    uint32 Store(const BMessage& message);
    bool TakeStored(Entry entry, BMessage& out);
    status_t PostRemote(uint32 what, const BMessage* message, Sender sender);

    const uint32 capacity_;

    // Looper thread only, but for size_ and system_, which posting threads read.
    std::unique_ptr<uint64_t[]> ring_;  // Entry values
    size_t mask_;                       // the ring's length less one
    size_t fast_limit_;                 // see UpdateFastLimit()
    size_t head_ = 0;
    std::atomic<size_t> size_{0};
    std::atomic<size_t> system_{0};  // the system messages among size_
    std::vector<BMessage> pool_;
    std::vector<uint32> free_slots_;
    std::vector<Remote> taken_;
    std::vector<BMessage> taken_data_;

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Remote> remote_;
    std::vector<BMessage> remote_data_;
    std::atomic<size_t> remote_program_{0};  // program messages in remote_, written under mutex_
    bool sleeping_ = false;
    bool closed_ = false;

    Attention attention_;
};

}  // namespace kit
