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
// An animation keeps one message in flight: each step posts the next one
// to the looper itself.  For that, the port has a place for one message in
// front of the ring.  Once the looper takes the ring's last entry, that
// entry's count goes on as the front place's; then, while the looper's
// attention word stays clear, a program's message with only a code goes
// into the empty front place and comes out of it again, with a test and a
// store or two each way.  Anything else first puts the front message back
// at the head of the ring (Settle()), so the order is kept.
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
// A port may be paced: with a rate of R set, program message k of a run is
// due at the run's start + k / R, and the looper hands out every message
// that is due each time it wakes, then sleeps until the next one is due
// (kLeastSleep at least, so a paced looper wakes at most 250 times a
// second however high the rate).  A looper that falls behind
// catches up; one that had nothing to do for a while starts afresh.
// System messages are never paced.  The program messages that wait for
// their turn are held, in order, in a queue of their own; they still count
// against the capacity.  A step holds them whatever the rate and lets a
// given number through.  A change of pace takes its turn among the posts
// of other threads: what was posted before it keeps the old pace.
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
#include <deque>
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
    // The most messages posting threads may still count after the looper
    // has taken them.
    static constexpr size_t kMostUnsettled = 64;
    // The least time a paced looper sleeps for.
    static constexpr Clock::duration kLeastSleep = std::chrono::milliseconds(4);

    explicit Port(uint32 capacity);

    // The looper's thread only.  PostLocal() is the path of every step of
    // an animation, and NextOfFront() and NextOfRing() of every message, so
    // all three are inline.
    status_t PostLocal(uint32 what, Sender sender)
    {
        // The front place is empty and already counted: the message taken
        // last made room for exactly this one.
        if (sender == Sender::kProgram && (attention_.Word() | uint32(front_)) == 0) [[likely]] {
            front_what_ = what;
            front_ = Front::kHolds;
            return B_OK;
        }
        // Anything out of the ordinary (other threads' posts to take in
        // first, a system message, a full ring or capacity) goes the long
        // way, so that this path calls nothing and needs no stack frame.
        // Below fast_limit_ the ring has a free entry and the capacity has
        // room for one more program message.
        const size_t unsettled = unsettled_;
        const size_t size = size_.load(std::memory_order_relaxed) - unsettled;
        if (front_ != Front::kUnused || RemotePending() || sender != Sender::kProgram || size >= fast_limit_)
            [[unlikely]]
            return PostLocalUncommon(what, sender);
        ring_[(head_ + size) & mask_] = Entry::Plain(what);
        // A message taken and one posted back, as each step of an animation
        // does, leave the count where it was: nothing is stored.
        if (unsettled > 0)
            unsettled_ = unsettled - 1;
        else
            size_.store(size + 1, std::memory_order_relaxed);
        return B_OK;
    }
    status_t PostLocal(const BMessage& message, Sender sender);

    // The next message to handle, keeping the pace: true with the message
    // in `out`, or false when there is none yet, and then `wake` is when to
    // look again (max() for when another thread posts).  The looper's loop
    // calls NextOfRing() while its attention word is clear and
    // NextUncommon() otherwise; Next() is the same choice.
    bool Next(BMessage& out, Clock::time_point* wake)
    {
        return attention_.Any() ? NextUncommon(out, wake) : NextOfRing(out, wake);
    }
    bool Next(BMessage& out)
    {
        Clock::time_point wake;
        return Next(out, &wake);
    }
    // For a loop that has just found its attention word clear: nothing to
    // take in from other threads and no pace to keep.  NextOfFront() takes
    // the front message, if there is one; NextOfRing() also takes a
    // program's message with only a code from the ring, and everything else
    // the long way.
    bool NextOfFront(BMessage& out)
    {
        if (front_ != Front::kHolds)
            return false;
        front_ = Front::kEmpty;
        out.what = front_what_;
        out.MakeEmpty();
        return true;
    }
    bool NextOfRing(BMessage& out, Clock::time_point* wake)
    {
        if (NextOfFront(out))
            return true;
        const size_t size = front_ == Front::kEmpty ? 0 : RingSize();
        if (size == 0) {
            *wake = Clock::time_point::max();
            return false;
        }
        const Entry entry = ring_[head_];
        if (!entry.Plain()) [[unlikely]]
            return NextUncommon(out, wake);
        head_ = (head_ + 1) & mask_;
        // The ring's last entry: its count goes on as the front place's.
        // Otherwise it is counted off size_ by the next post or the next
        // long way, or once a few have been taken without a post, so that
        // posting threads never count many messages that are gone.
        if (size == 1)
            front_ = Front::kEmpty;
        else if (++unsettled_ >= kMostUnsettled) [[unlikely]]
            Settle();
        out.what = entry.what;
        out.MakeEmpty();
        return true;
    }
    bool NextUncommon(BMessage& out, Clock::time_point* wake);

    // Sleeps until another thread posts, the port closes or `deadline`
    // passes.  While it sleeps with no program message held for its turn,
    // the looper counts as idle.
    void Wait(Clock::time_point deadline = Clock::time_point::max());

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
    // Lets the looper take at most `per_second` program messages a second
    // from now on, the first of them one interval after the change; 0
    // lifts the limit, and so does anything that is not a number of 0 or
    // more.  A rate so low that its interval is longer than kLongestWait
    // lets nothing through until the next change.
    void SetRate(double per_second);
    double Rate() const;
    // Holds the program messages, whatever the rate, and lets `count` more
    // of them through.  WaitStepped() then waits until they have been
    // handled, or the looper has nothing left to hand them, or the
    // deadline passes (false).  SetRate() ends the hold.
    void Step(uint64_t count);
    bool WaitStepped(Clock::time_point deadline);
    // Waits until the looper has nothing waiting and is handling nothing, or
    // has quit.  False when the deadline passes first.
    bool WaitIdle(Clock::time_point deadline);
    // Refuses every later post and wakes every waiter.  The looper's thread
    // calls it when the loop ends.
    void Close();

    uint32 Capacity() const { return capacity_; }
    // The looper's attention word, which the port shares with its lock.
    Attention& AttentionWord() { return attention_; }

    // Messages due later than this are never due: about 31 years, well
    // inside what the clock can count.
    static constexpr double kLongestWait = 1e9;

private:
    // What a queued message is.  Input is a system message that counts
    // against kInputCapacity; a pace entry marks where a change of pace
    // takes its turn, the change itself waiting beside the queue.
    enum class Kind : uint8_t { kProgram, kSystem, kInput, kMergingInput, kPace };
    static bool IsSystem(Kind kind) { return kind != Kind::kProgram; }

    // One 8-byte value, written by one store and read back by one load: a
    // message written in two halves could not be forwarded to the load that
    // takes it.  A program's message with only a code is its code with all
    // else zero, the one case NextOfRing() handles inline.
    struct Entry {
        uint32 what = 0;
        uint32 slot : 24 = 0;  // 1 + index into the pool of fields, or 0 for none
        Kind kind : 8 = Kind::kProgram;

        bool Plain() const { return (std::bit_cast<uint64_t>(*this) >> 32) == 0; }
        // A program's message with only a code, made as one 8-byte value
        // so that it is written by one store.
        static Entry Plain(uint32 what) { return std::bit_cast<Entry>(uint64_t{what}); }
    };
    static_assert(sizeof(Entry) == 8);

    // A change of pace, as SetRate() or Step() asked for it.
    struct PaceChange {
        bool step = false;  // Step(): hold, and let `steps` more through
        uint64_t steps = 0;
        double rate = 0;  // SetRate(): messages a second, 0 for no limit
    };

    bool RemotePending() const { return attention_.RemotePosts(); }
    // The entries in the ring, which size_ counts once settled, while the
    // front place is unused.
    size_t RingSize() const { return size_.load(std::memory_order_relaxed) - unsettled_; }
    // Counts the messages NextOfRing() took off size_, and gives up the
    // front place: its message goes back to the head of the ring, which is
    // empty while the front place is in use, or an empty one's count goes.
    // Everything but the inline paths settles first.
    void Settle()
    {
        if (unsettled_ > 0) {
            size_.store(size_.load(std::memory_order_relaxed) - unsettled_, std::memory_order_relaxed);
            unsettled_ = 0;
        }
        if (front_ != Front::kUnused) [[unlikely]]
            GiveUpFront();
    }
    void GiveUpFront();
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
        ring_[(head_ + size) & mask_] = entry;
        size_.store(size + 1, std::memory_order_relaxed);
    }
    Entry Pop()
    {
        const Entry entry = ring_[head_];
        head_ = (head_ + 1) & mask_;
        size_.store(size_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        return entry;
    }
    void Grow();
    void TakeInRemote()
    {
        if (RemotePending()) [[unlikely]]
            Drain();
    }
    void Drain();
    [[gnu::noinline]] status_t PostLocalUncommon(uint32 what, Sender sender);
    uint32 Store(const BMessage& message);
    // The message of an entry that has left the ring, whatever its kind
    // but a pace entry.
    void Take(Entry entry, BMessage& out);
    status_t PostRemote(uint32 what, const BMessage* message, Kind kind);
    void PostPace(const PaceChange& change);
    void Announce();
    void TookInput();

    // Pacing, in the looper's thread.
    enum class Paced { kMessage, kNone, kUnpaced };
    Paced NextPaced(BMessage& out, Clock::time_point* wake);
    bool Due(Clock::time_point* wake);
    void ApplyPace();
    void Hold(Entry entry);
    Entry Release();
    void UpdatePaced();
    Clock::time_point DueTime(uint64_t k) const;

    const uint32 capacity_;

    // Looper thread only, but for size_ and system_, which posting threads read.
    std::unique_ptr<Entry[]> ring_;
    size_t mask_;        // the ring's length less one
    size_t fast_limit_;  // see UpdateFastLimit()
    size_t head_ = 0;
    // The ring's entries, the front place's count and the messages
    // NextOfRing() took that it still counts; posting threads read size_,
    // which therefore may count a few messages that are gone (and the empty
    // front place while the looper handles the message it took from there),
    // never fewer than there are.
    std::atomic<size_t> size_{0};
    size_t unsettled_ = 0;
    // The place in front of the ring: it holds a program's message with
    // only a code (front_what_), or is empty but counted in size_ for the
    // message that will take its place, or is unused.  While it is in use,
    // the ring is empty; posting threads read its count, never the place.
    // kEmpty is 0, so that a post tests it together with the attention word.
    enum class Front : uint32 { kEmpty = 0, kHolds, kUnused };
    Front front_ = Front::kUnused;
    uint32 front_what_ = 0;
    std::atomic<size_t> system_{0};  // the system messages among size_
    std::vector<BMessage> pool_;
    std::vector<uint32> free_slots_;
    struct Remote {
        uint32 what;
        uint32 data;  // 1 + index into remote_data_, or 0 for none
        Kind kind;
    };
    std::vector<Remote> taken_;
    std::vector<BMessage> taken_data_;
    std::deque<PaceChange> paces_;  // taken in, in the order of their pace entries

    // Pacing, looper thread only but for held_count_, which posting threads
    // read: the program messages waiting for their turn (a ring), and the
    // schedule.  Message k of the run is due at anchor_ + k / rate_, and
    // sent_ of them have been handed out; budget_ more are due already.
    std::vector<Entry> held_;
    size_t held_head_ = 0;
    std::atomic<size_t> held_count_{0};
    double rate_ = 0;  // messages a second; 0: no limit
    Clock::time_point anchor_{};
    uint64_t sent_ = 0;
    uint64_t budget_ = 0;
    bool rested_ = false;    // slept with nothing held since the last message
    bool stepping_ = false;  // held until a step lets them through
    uint64_t steps_ = 0;     // messages the steps still let through

    // Shared, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Remote> remote_;
    std::vector<BMessage> remote_data_;
    std::vector<PaceChange> remote_paces_;
    std::atomic<size_t> remote_program_{0};  // program messages in remote_, written under mutex_
    bool sleeping_ = false;
    bool holding_ = false;  // the looper sleeps with program messages held
    bool closed_ = false;
    std::condition_variable room_;  // input posts waiting for room
    std::atomic<uint32> input_{0};  // input messages waiting, in both queues
    std::atomic<int> input_waiters_{0};
    double asked_rate_ = 0;    // as last set
    uint64_t steps_left_ = 0;  // as the looper left them when it slept

    Attention attention_;
};

}  // namespace kit
