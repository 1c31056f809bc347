// The pace of a looper's program messages, kept in its thread.
//
// With a rate of R set, program message k of a run is due at the run's
// start + k / R; the looper hands out every message that is due each time it
// wakes, then sleeps until the next one is due (kLeastSleep at least, so a
// paced looper wakes at most 250 times a second however high the rate).  A
// looper that falls behind catches up; one that had nothing to do for a
// while starts afresh.  A step holds the program messages whatever the rate
// and lets a given number through.  The program messages that wait for their
// turn are held here, in order; they still count against the capacity.
// System messages are never paced.
//
// A change of pace takes its turn among the posts of other threads: the
// port queues it here when it takes it in and applies it when its entry
// comes out of the ring, so what was posted before it keeps the old pace.
//
// The invariant, which Check() asserts in debug builds: the held messages
// are program messages, in the order of their posting; a step's count is 0
// unless it holds; messages are due ahead of the schedule (the budget) only
// under a rate; and the looper's attention word says paced exactly while
// Active().
#pragma once

#include "Check.h"
#include "QueueEntry.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kit {

class Pace {
public:
    using Clock = std::chrono::steady_clock;

    // The least time a paced looper sleeps for.
    static constexpr Clock::duration kLeastSleep = std::chrono::milliseconds(4);
    // Messages due later than this are never due: about 31 years, well
    // inside what the clock can count.
    static constexpr double kLongestWait = 1e9;

    // A change of pace, as Port::SetRate() or Port::Step() asked for it.
    struct Change {
        bool step = false;  // Step(): hold, and let `steps` more through
        uint64_t steps = 0;
        double rate = 0;  // SetRate(): messages a second, 0 for no limit
    };

    // Changes taken in from other threads, each waiting for its entry.
    void Queue(std::vector<Change>& changes);
    // The next change, in its turn.
    void ApplyNext();

    // A rate or a step is set, or messages wait that were held under one:
    // they still go first, in order.
    bool Active() const { return rate_ > 0 || stepping_ || Held() > 0; }

    // Whether the first held message may go now; if not, `wake` is when it
    // may.
    bool Due(Clock::time_point* wake);
    // A paced animation's common case, while its turns are due already and
    // nothing is held: takes a turn for a message straight from the ring.
    bool TakeTurnAhead()
    {
        if (budget_ == 0 || Held() > 0 || stepping_)
            return false;
        --budget_;
        ++sent_;
        return true;
    }

    void Hold(QueueEntry entry);
    QueueEntry Release();
    // Any thread, for the capacity: the messages held.
    size_t Held() const { return held_count_.load(std::memory_order_relaxed); }

    // The looper sleeps with nothing held: steps that find nothing to let
    // through are dropped, so that they cannot let a later message pass
    // early, and a paced looper with nothing to do has rested.
    void Rest();
    // The messages the steps still let through.
    uint64_t StepsLeft() const { return steps_; }

    void Check([[maybe_unused]] bool paced) const
    {
        KIT_CHECK(stepping_ || steps_ == 0);
        KIT_CHECK(budget_ == 0 || rate_ > 0);
        KIT_CHECK(rate_ >= 0);
        KIT_CHECK(paced == Active());
#if KIT_CHECKS
        for (size_t n = 0; n < Held(); ++n)
            KIT_CHECK(held_[(held_head_ + n) & (held_.size() - 1)].kind == QueueEntry::Kind::kProgram);
#endif
    }

private:
    Clock::time_point DueTime(uint64_t k) const;

    std::deque<Change> changes_;  // taken in, in the order of their entries
    // The held messages, a ring whose length is a power of two.
    std::vector<QueueEntry> held_;
    size_t held_head_ = 0;
    std::atomic<size_t> held_count_{0};
    // Message k of the run is due at anchor_ + k / rate_, and sent_ of them
    // have been handed out; budget_ more are due already.
    double rate_ = 0;  // messages a second; 0: no limit
    Clock::time_point anchor_{};
    uint64_t sent_ = 0;
    uint64_t budget_ = 0;
    bool rested_ = false;    // slept with nothing held since the last message
    bool stepping_ = false;  // held until a step lets them through
    uint64_t steps_ = 0;     // messages the steps still let through
};

}  // namespace kit
