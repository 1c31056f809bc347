// The looper's own queue: a ring that only the looper's thread touches, with
// a place for one message in front of it.
//
// Messages posted by the looper's thread go straight into the ring, with no
// lock and no atomic read-modify-write; the port moves the posts of other
// threads into it too, so that the ring holds every message in the order of
// its posting.
//
// An animation keeps one message in flight: each step posts the next one to
// the looper itself.  For that there is the place in front of the ring.
// Once the looper takes the ring's last entry, that entry's count goes on as
// the front place's: the place is reserved.  Then, while nothing else calls
// for the looper's attention, a program's message with only a code goes into
// the reserved place and comes out of it again, with a test and a store or
// two each way.  Anything else first settles the queue (Settle()): the front
// message goes back to the head of the ring, so the order is kept.
//
// Other threads read one number of it, Counted(), for the capacity.  It
// never counts fewer messages than wait, and may count a few that are gone,
// so that the looper's paths need not store it each time:
//
//   Counted() = the ring's entries + (the front place in use ? 1 : 0) + unsettled
//
// where the unsettled are messages taken from the ring that the next post or
// settling counts off, fewer than kMostUnsettled, and the front place is in
// use only while the ring is empty.  Check() asserts this in debug builds.
#pragma once

#include "Check.h"
#include "QueueEntry.h"

#include <Message.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace kit {

class SelfQueue {
public:
    // The most messages Counted() may still count after the looper has
    // taken them.
    static constexpr size_t kMostUnsettled = 64;

    // What the place in front of the ring is doing.  kReserved is 0, so that
    // a post tests it together with the looper's attention word.
    enum class Front : uint32 {
        kReserved = 0,  // empty, and counted for the message that will take its place
        kHolds,         // holds a program's message with only a code
        kOff,           // not in use: messages go to the ring
    };

    SelfQueue();

    Front FrontPlace() const { return front_; }

    // A program's message with only a code into the reserved front place.
    void FillFront(uint32 what)
    {
        KIT_CHECK(front_ == Front::kReserved);
        front_what_ = what;
        front_ = Front::kHolds;
    }

    // A program's message with only a code onto the end of the ring, when
    // the front place is off and the ring and the room that SetRoom() gave
    // have space for it; false otherwise.
    bool AppendPlain(uint32 what)
    {
        const size_t unsettled = unsettled_;
        const size_t size = counted_.load(std::memory_order_relaxed) - unsettled;
        if (front_ != Front::kOff || size >= fast_limit_) [[unlikely]]
            return false;
        ring_[(head_ + size) & mask_] = QueueEntry::Plain(what);
        CountEntries(+1);
        // A message taken and one posted back, as each step of an animation
        // does, leave the count where it was: nothing is stored.
        if (unsettled > 0)
            unsettled_ = unsettled - 1;
        else
            counted_.store(size + 1, std::memory_order_relaxed);
        Check();
        return true;
    }

    // The front place's message, if it holds one; the place is reserved
    // again for the message the looper posts next.
    bool TakeFront(BMessage& out)
    {
        if (front_ != Front::kHolds)
            return false;
        front_ = Front::kReserved;
        out.what = front_what_;
        out.MakeEmpty();
        return true;
    }

    // The front place's message, or the head of the ring if it is a
    // program's message with only a code.
    enum class Head { kTaken, kEmpty, kNotPlain };
    Head TakePlain(BMessage& out)
    {
        if (TakeFront(out))
            return Head::kTaken;
        const size_t size = front_ == Front::kReserved ? 0 : counted_.load(std::memory_order_relaxed) - unsettled_;
        if (size == 0)
            return Head::kEmpty;
        const QueueEntry entry = ring_[head_];
        if (!entry.Plain()) [[unlikely]]
            return Head::kNotPlain;
        head_ = (head_ + 1) & mask_;
        CountEntries(-1);
        // The ring's last entry: its count goes on as the front place's.
        // Otherwise it is counted off by the next post or the next settling,
        // or once a few have been taken without a post, so that other
        // threads never count many messages that are gone.
        if (size == 1)
            front_ = Front::kReserved;
        else if (++unsettled_ >= kMostUnsettled) [[unlikely]]
            Settle();
        Check();
        out.what = entry.what;
        out.MakeEmpty();
        return Head::kTaken;
    }

    // Counts off the unsettled messages and gives up the front place: its
    // message goes back to the head of the ring, which is empty while the
    // place is in use, or a reserved place's count goes.  Afterwards
    // Counted() is the ring's entries.
    void Settle()
    {
        if (unsettled_ > 0) {
            counted_.store(counted_.load(std::memory_order_relaxed) - unsettled_, std::memory_order_relaxed);
            unsettled_ = 0;
        }
        if (front_ != Front::kOff) [[unlikely]]
            GiveUpFront();
        Check();
    }

    // The rest need a settled queue.
    size_t Entries() const
    {
        KIT_CHECK(Settled());
        return counted_.load(std::memory_order_relaxed);
    }
    const QueueEntry& Head() const { return ring_[head_]; }
    void Push(QueueEntry entry)
    {
        KIT_CHECK(Settled());
        const size_t size = counted_.load(std::memory_order_relaxed);
        if (size > mask_) [[unlikely]]
            Grow();
        ring_[(head_ + size) & mask_] = entry;
        CountEntries(+1);
        counted_.store(size + 1, std::memory_order_relaxed);
    }
    QueueEntry Pop()
    {
        KIT_CHECK(Settled() && Entries() > 0);
        const QueueEntry entry = ring_[head_];
        head_ = (head_ + 1) & mask_;
        CountEntries(-1);
        counted_.store(counted_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        return entry;
    }

    // How many more messages AppendPlain() may add: the ring's length, or
    // less if `room` ends first.
    void SetRoom(size_t room)
    {
        room_ = room;
        fast_limit_ = std::min(mask_ + 1, room_);
    }

    // Any thread: see above.
    size_t Counted() const { return counted_.load(std::memory_order_relaxed); }

    void Check() const
    {
#if KIT_CHECKS
        const size_t in_front = front_ == Front::kOff ? 0 : 1;
        KIT_CHECK(counted_.load(std::memory_order_relaxed) == entries_ + in_front + unsettled_);
        KIT_CHECK(in_front == 0 || entries_ == 0);
        KIT_CHECK(unsettled_ < kMostUnsettled);
        KIT_CHECK(entries_ <= mask_ + 1);
#endif
    }

private:
    bool Settled() const { return unsettled_ == 0 && front_ == Front::kOff; }
    void GiveUpFront();
    void Grow();
    void CountEntries([[maybe_unused]] int delta)
    {
#if KIT_CHECKS
        entries_ += size_t(delta);
#endif
    }

    std::unique_ptr<QueueEntry[]> ring_;
    size_t mask_;        // the ring's length less one
    size_t fast_limit_;  // see SetRoom()
    size_t head_ = 0;
    std::atomic<size_t> counted_{0};
    size_t unsettled_ = 0;
    Front front_ = Front::kOff;
    uint32 front_what_ = 0;
    size_t room_ = 0;
#if KIT_CHECKS
    size_t entries_ = 0;  // the ring's entries, counted apart for Check()
#endif
};

}  // namespace kit
