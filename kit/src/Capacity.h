// How many of the program's messages a looper's queue takes.
//
// A program's post is refused once the capacity's worth of program messages
// wait; system messages (input, resizes, updates, quit requests sent by the
// kit) do not count, so a flood of input never makes a program's post fail.
// Posting threads read the counts without a lock, so:
//
//   program messages waiting = the self-queue's Counted() - the system
//       messages among them + program messages in the inbox + held ones
//
// may lag by the posts in flight, and a post is taken only while that is
// below the capacity: at most the posts in flight get past it.  The system
// messages are counted among the self-queue's entries, never more than it
// holds.
#pragma once

#include "Check.h"

#include <SupportDefs.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kit {

class Capacity {
public:
    explicit Capacity(uint32 capacity) : capacity_(capacity) {}

    // Any thread.  `counted` is the self-queue's Counted(), `held` the
    // messages the pace holds.
    bool HasRoom(size_t counted, size_t held) const
    {
        const int64_t program = int64_t(counted) - int64_t(system_.load(std::memory_order_relaxed)) +
                                int64_t(in_inbox_.load(std::memory_order_relaxed)) + int64_t(held);
        return program < int64_t(capacity_);
    }

    // The looper's thread: how many entries its ring may hold before a post
    // of its own must ask HasRoom(), with `held` messages held.  Posts from
    // other threads do not lower it: a local post that does not see them
    // treats them as still in flight, as a posting thread may.
    size_t Room(size_t held) const
    {
        const size_t room = size_t(capacity_) + system_.load(std::memory_order_relaxed);
        return room > held ? room - held : 0;
    }

    // The looper's thread: a system message entered or left its ring.
    void CountSystem(int delta)
    {
        system_.store(system_.load(std::memory_order_relaxed) + size_t(delta), std::memory_order_relaxed);
    }
    size_t System() const { return system_.load(std::memory_order_relaxed); }

    // Under the port's mutex: a program message entered the inbox, or the
    // inbox was emptied.  A posting thread may briefly see messages taken
    // from the inbox in neither count, which lets at most the posts in
    // flight past the capacity.
    void CountInInbox() { in_inbox_.store(in_inbox_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    void EmptyInbox() { in_inbox_.store(0, std::memory_order_relaxed); }

    // The looper's thread, with the self-queue settled.
    void Check([[maybe_unused]] size_t entries) const { KIT_CHECK(System() <= entries); }

private:
    const uint32 capacity_;
    std::atomic<size_t> system_{0};    // the system messages among the self-queue's
    std::atomic<size_t> in_inbox_{0};  // program messages in the inbox, written under the port's mutex
};

}  // namespace kit
