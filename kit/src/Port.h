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
// kit) do not count, so a flood of input never makes a program's post fail.
// Input from a display is bounded by a capacity of its own: once
// kInputCapacity input messages wait, the display waits too (or is told to
// try again), so memory stays bounded however fast input comes.  Pointer
// moves that follow each other with nothing between them are merged into
// the last.  The kit's own messages (the forced quit) are always taken.  A
// message's fields are kept in a pool of slots that is reused, so a steady
// stream of messages allocates nothing.
//
// A port may be paced: with a rate set, it lets the looper take at most that
// many program messages a second, while system messages pass at once.  The
// program messages that wait for their turn are held, in order, in a queue
// of their own; they still count against the capacity.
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
    using Clock = std::chrono::steady_clock;

    // Input messages a window's queue holds before a display has to wait.
    static constexpr uint32 kInputCapacity = 1024;

    explicit Port(uint32 capacity);

    // The looper's thread only.  PostLocal() is the path of every step of
    // an animation, and NextOfRing() of every message, so both are inline.
    status_t PostLocal(uint32 what, Sender sender)
    {
        // Anything out of the ordinary (other threads' posts to take in
        // first, a system message, a full ring or capacity) goes the long
        // way, so that this path calls nothing and needs no stack frame.
        // Below fast_limit_ the ring has a free entry and the capacity has
        // room for one more program message.
        const size_t size = size_.load(std::memory_order_relaxed);
        if (RemotePending() || sender != Sender::kProgram || size >= fast_limit_) [[unlikely]]
            return PostLocalUncommon(what, sender);
        ring_[(head_ + size) & mask_] = std::bit_cast<uint64_t>(Entry{what, kNoSlot});
        size_.store(size + 1, std::memory_order_relaxed);
        return B_OK;
    }
    // Moves the next message into `out`, keeping the pace; false when there
    // is none yet, and then `wake` is when the next turn comes (max() for
    // when another thread posts).  The looper's loop does the same in its
    // own way (Looper.cpp).
    bool Next(BMessage& out, Clock::time_point* wake)
    {
        *wake = Clock::time_point::max();
        for (;;) {
            TakeInRemote();
            if (attention_.Paced())
                return NextPaced(out, wake);
            if (NextOfRing(out))
                return true;
            if (Empty())
                return false;
        }
    }
    bool Next(BMessage& out)
    {
        Clock::time_point wake;
        return Next(out, &wake);
    }
    // Whether the ring is empty.  NextOfRing() may find nothing for the
    // looper even when it is not: a change of pace is taken there.
    bool Empty() const { return size_.load(std::memory_order_relaxed) == 0; }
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
    // Sleeps until another thread posts, the port closes or `deadline`
    // passes.  While it sleeps with no program message held for its turn,
    // the looper counts as idle.
    void Wait(Clock::time_point deadline = Clock::time_point::max());

    // Pacing, for a looper whose attention word says Paced(): the next
    // message to handle, a system message as soon as there is one, a
    // program message when its turn has come.  False when there is none
    // yet; `wake` is then when the next turn comes (max() for never).
    bool NextPaced(BMessage& out, Clock::time_point* wake);

    // Any thread.
    status_t Post(uint32 what, Sender sender);
    status_t Post(const BMessage& message, Sender sender);
    // Input from a display: a system message, taken only while fewer than
    // kInputCapacity input messages wait.  When the queue is full, `wait`
    // sleeps until there is room; otherwise the post returns B_WOULD_BLOCK.
    // A message that `merges` replaces the last one posted if that one
    // merges too and nothing came between them.  B_BAD_PORT_ID once closed.
    enum class Input { kWait, kTry };
    status_t PostInput(const BMessage& message, Input mode, bool merges = false);
    // Lets the looper take at most `per_second` program messages a second,
    // the next one a whole interval after the change, or at once when
    // `at_once`; 0 lifts the limit.  The change takes its turn among the
    // messages posted from other threads: messages posted before it keep
    // the old pace.
    void SetRate(double per_second, bool at_once = false);
    double Rate() const;
    // Holds the program messages, whatever the rate, and lets `count` more
    // of them through.  WaitStepped() then waits until they have been
    // handled, or the looper has nothing left to hand them, or the
    // deadline passes (false).  SetRate() ends the hold.
    void Step(uint64_t count);
    bool WaitStepped(Clock::time_point deadline);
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
    // with only a code is its code, zero-extended.  The top bits of a slot
    // mark what kind of message it is.
    static constexpr uint32 kNoSlot = 0;
    static constexpr uint32 kSystemBit = 0x80000000;
    static constexpr uint32 kInputBit = 0x40000000;    // with kSystemBit
    static constexpr uint32 kMergesBit = 0x20000000;   // in remote_ only
    static constexpr uint32 kControlBit = 0x10000000;  // a change of pace, with kSystemBit
    static constexpr uint32 kKindBits = kSystemBit | kInputBit | kMergesBit | kControlBit;
    // The code of a change of pace; the port takes it itself.
    static constexpr uint32 kPaceCode = '_KPC';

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
                                int64_t(remote_program_.load(std::memory_order_relaxed)) +
                                int64_t(held_count_.load(std::memory_order_relaxed));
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
        const size_t room = size_t(capacity_) + system_.load(std::memory_order_relaxed);
        const size_t held = held_count_.load(std::memory_order_relaxed);
        fast_limit_ = std::min(mask_ + 1, room > held ? room - held : 0);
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
    [[gnu::noinline]] status_t PostLocalUncommon(uint32 what, Sender sender);
    uint32 Store(const BMessage& message);
    bool TakeStored(Entry entry, BMessage& out);
    // Takes the message of a ring entry, whatever its kind.
    bool Take(uint64_t entry, BMessage& out);
    status_t PostRemote(uint32 what, const BMessage* message, uint32 kind);
    void TookInput();
    void Hold(uint64_t entry);
    void ApplyPace(const BMessage& control);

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

    // Pacing, looper thread only but for held_count_, which posting threads
    // read: the program messages waiting for their turn (a ring of Entry
    // values), the interval between two turns (zero: no limit) and when the
    // next turn comes.
    std::vector<uint64_t> held_;
    size_t held_head_ = 0;
    std::atomic<size_t> held_count_{0};
    Clock::duration interval_{0};
    Clock::time_point next_turn_{};
    bool stepping_ = false;  // held until a step lets them through
    uint64_t steps_ = 0;     // messages the steps still let through

    // Shared, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Remote> remote_;
    std::vector<BMessage> remote_data_;
    std::atomic<size_t> remote_program_{0};  // program messages in remote_, written under mutex_
    bool sleeping_ = false;
    bool holding_ = false;  // the looper sleeps with program messages held
    bool closed_ = false;
    std::condition_variable room_;  // input posts waiting for room
    std::atomic<uint32> input_{0};  // input messages waiting, in both queues
    std::atomic<int> input_waiters_{0};
    double rate_ = 0;          // as last set
    uint64_t steps_left_ = 0;  // as the looper left them when it slept

    Attention attention_;
};

}  // namespace kit
