// The message queue of a looper, made of a piece for each concern:
//
//   SelfQueue   the looper's own ring and the place in front of it
//   Inbox       posts of other threads, under the port's mutex, until the
//               looper takes them into its ring
//   SlotPool    the fields of queued messages and the displays' input, in
//               reused slots
//   Capacity    how many program messages may wait
//   Pace        the rate and steps of program messages, and those held
//   InputBound  how much input may wait
//   Idle        whether the looper sleeps with nothing to do
//
// each of which states its invariant and checks it in debug builds.  The
// port puts them together: messages keep the order in which they were
// posted, whichever thread posted them.  Other threads append to the inbox
// and raise a bit of the looper's attention word (Attention.h); the looper
// takes the inbox into its ring before it takes its next message and before
// it appends a message of its own.  The looper sleeps only when both are
// empty.  The kit's own messages (the forced quit) are always taken.
//
// Next() is the one way the looper takes a message.  The loop inlines its
// first step, TakeFront(), for an animation's next message while the
// attention word is clear, and otherwise calls Next().
#pragma once

#include "Attention.h"
#include "Capacity.h"
#include "Check.h"
#include "Idle.h"
#include "Inbox.h"
#include "InputBound.h"
#include "InputEvent.h"
#include "Pace.h"
#include "QueueEntry.h"
#include "SelfQueue.h"
#include "SlotPool.h"

#include <Message.h>
#include <SupportDefs.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace kit {

enum class Sender { kProgram, kSystem };

class Port {
public:
    using Clock = std::chrono::steady_clock;
    using InputMode = InputBound::Mode;

    // Input messages a window's queue holds before a display has to wait.
    static constexpr uint32 kInputCapacity = InputBound::kCapacity;

    explicit Port(uint32 capacity);

    // The looper's thread only.  PostLocal() is the path of every step of
    // an animation, and TakeFront() of every message, so both are inline.
    status_t PostLocal(uint32 what, Sender sender)
    {
        // The front place is reserved: the message taken last made room for
        // exactly this one.
        if (sender == Sender::kProgram && (attention_.Word() | uint32(self_.FrontPlace())) == 0) [[likely]] {
            self_.FillFront(what);
            return B_OK;
        }
        // Anything else out of the ordinary (other threads' posts to take in
        // first, a system message, a full ring or capacity) goes the long
        // way, so that this path calls nothing and needs no stack frame.
        if (sender != Sender::kProgram || attention_.RemotePosts() || !self_.AppendPlain(what)) [[unlikely]]
            return PostLocalAfterTakingIn(what, sender);
        return B_OK;
    }
    status_t PostLocal(const BMessage& message, Sender sender);

    // The next message to handle, keeping the pace: kMessage with the
    // message in `out`; kInput with a message of the input's code and no
    // fields in `out` and what the display reported in TakenInput(); or
    // kNothing when there is none yet, and then `wake` is when to look
    // again (max() for when another thread posts).  `attention` is the
    // caller's reading of the attention word, which the loop has made
    // already.
    enum class Taken : uint8_t { kNothing, kMessage, kInput };
    Taken Next(BMessage& out, Clock::time_point* wake, bool attention)
    {
        if (attention)
            return NextAfterTakingIn(out, wake);
        switch (self_.TakePlain(out)) {
        case SelfQueue::Head::kTaken:
            took_program_ = true;
            return Taken::kMessage;
        case SelfQueue::Head::kEmpty:
            *wake = Clock::time_point::max();
            return Taken::kNothing;
        case SelfQueue::Head::kNotPlain:
            break;
        }
        return NextAfterTakingIn(out, wake);
    }
    Taken Next(BMessage& out, Clock::time_point* wake) { return Next(out, wake, attention_.Any()); }
    Taken Next(BMessage& out)
    {
        Clock::time_point wake;
        return Next(out, &wake);
    }
    // The input that Next() took last, until it takes another.
    const InputEvent& TakenInput() const
    {
        KIT_CHECK(taken_input_.has_value());
        return *taken_input_;
    }
    // Next()'s first step, for a loop that has just found its attention
    // word clear: the front place's message, if it holds one.
    bool TakeFront(BMessage& out) { return self_.TakeFront(out); }
    // Whether the message Next() took last is one of the program's, which
    // a step counts.  (TakeFront() takes only those.)
    bool TookProgram() const { return took_program_; }
    // Whether the looper, finding no message to take, is idle: no program
    // message is held for its turn, and no other thread's post waits to be
    // taken in.
    bool NothingLeft() const { return pace_.Held() == 0 && !attention_.RemotePosts(); }

    // Sleeps until another thread posts, the port closes or `deadline`
    // passes.  While it sleeps with no program message held for its turn,
    // the looper counts as idle.
    void Wait(Clock::time_point deadline = Clock::time_point::max());

    // Any thread.
    status_t Post(uint32 what, Sender sender);
    status_t Post(const BMessage& message, Sender sender);
    // Input from a display: a system message, taken only while fewer than
    // kInputCapacity input messages wait.  When the queue is full, kWait
    // sleeps until there is room; kTry returns B_WOULD_BLOCK.  A move
    // replaces the move posted last if nothing came between them.
    // B_BAD_PORT_ID once closed.
    status_t PostInput(const InputEvent& event, InputMode mode);
    // Lets the looper take at most `per_second` program messages a second
    // from now on, the first of them one interval after the change; 0
    // lifts the limit, and so does anything that is not a number of 0 or
    // more.  A rate so low that its interval is longer than
    // Pace::kLongestWait lets nothing through until the next change.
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

    // The looper's attention word, which the port shares with its lock.
    Attention& AttentionWord() { return attention_; }

private:
    using Kind = QueueEntry::Kind;

    bool HasRoom() const { return capacity_.HasRoom(self_.Counted(), pace_.Held()); }
    void CountSystem(int delta)
    {
        capacity_.CountSystem(delta);
        UpdateRoom();
    }
    void UpdateRoom() { self_.SetRoom(capacity_.Room(pace_.Held())); }
    void TakeInRemote()
    {
        if (attention_.RemotePosts()) [[unlikely]]
            Drain();
    }
    void Drain();
    [[gnu::noinline]] status_t PostLocalAfterTakingIn(uint32 what, Sender sender);
    // Everything but a plain message from the front or the head of the
    // ring: settles, takes in the inbox, keeps the pace.
    Taken NextAfterTakingIn(BMessage& out, Clock::time_point* wake);
    // The message of an entry that has left the ring, whatever its kind
    // but a pace entry.
    Taken Take(QueueEntry entry, BMessage& out);
    status_t PostRemote(uint32 what, const BMessage* message, Kind kind);
    void PostPace(const Pace::Change& change);
    void Announce();

    // Pacing, in the looper's thread.
    // A message taken (as Next() says), none due yet, or the pace ended.
    struct Paced {
        Taken taken;
        bool unpaced = false;
    };
    Paced NextPaced(BMessage& out, Clock::time_point* wake);
    void ApplyPace();
    void UpdatePaced();

    // The invariants of every piece the looper's thread keeps, once it has
    // settled.
    void Check() const;

    // The looper's thread only, but for what posting threads read: the
    // self-queue's count, the capacity's counts and the number held.
    SelfQueue self_;
    Capacity capacity_;
    SlotPool<BMessage> fields_;
    SlotPool<InputEvent> inputs_;
    std::optional<InputEvent> taken_input_;
    Pace pace_;
    Inbox taken_;                // the inbox as last taken in; its buffers take turns with inbox_'s
    bool took_program_ = false;  // see TookProgram()

    // Shared, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Inbox inbox_;
    Idle idle_;
    InputBound input_;
    bool closed_ = false;
    double asked_rate_ = 0;  // as last set

    Attention attention_;
};

}  // namespace kit
