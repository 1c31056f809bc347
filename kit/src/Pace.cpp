#include "Pace.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kit {

namespace {

constexpr size_t kInitialHeld = 64;

// More messages than any run can have: what a count saturates at.
constexpr double kCountless = 0x1p62;

// `seconds` (0 or more) on the clock, or max() when it is further away than
// the longest wait.
Pace::Clock::time_point After(Pace::Clock::time_point from, double seconds)
{
    if (!(seconds <= Pace::kLongestWait) || from == Pace::Clock::time_point::max())
        return Pace::Clock::time_point::max();
    return from + std::chrono::duration_cast<Pace::Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

void Pace::Queue(std::vector<Change>& changes)
{
    changes_.insert(changes_.end(), changes.begin(), changes.end());
    changes.clear();
}

// What came before the change is under the old pace, what comes after under
// the new one.
void Pace::ApplyNext()
{
    const Change change = changes_.front();
    changes_.pop_front();
    if (change.step) {
        stepping_ = true;
        steps_ += change.steps;
    } else {
        stepping_ = false;
        steps_ = 0;
        rate_ = change.rate;
        // The first message of the new pace comes one interval from now.
        anchor_ = After(Clock::now(), rate_ > 0 ? 1.0 / rate_ : 0.0);
        sent_ = 0;
        budget_ = 0;
        rested_ = false;
    }
}

void Pace::Hold(QueueEntry entry)
{
    KIT_CHECK(entry.kind == QueueEntry::Kind::kProgram);
    const size_t count = Held();
    if (count == held_.size()) {
        std::vector<QueueEntry> larger(std::max(kInitialHeld, 2 * held_.size()));
        for (size_t n = 0; n < count; ++n)
            larger[n] = held_[(held_head_ + n) & (held_.size() - 1)];
        held_.swap(larger);
        held_head_ = 0;
    }
    held_[(held_head_ + count) & (held_.size() - 1)] = entry;
    held_count_.store(count + 1, std::memory_order_relaxed);
}

QueueEntry Pace::Release()
{
    KIT_CHECK(Held() > 0);
    const QueueEntry entry = held_[held_head_];
    held_head_ = (held_head_ + 1) & (held_.size() - 1);
    held_count_.store(Held() - 1, std::memory_order_relaxed);
    return entry;
}

void Pace::Rest()
{
    steps_ = 0;
    budget_ = 0;
    rested_ = true;
}

Pace::Clock::time_point Pace::DueTime(uint64_t k) const { return After(anchor_, double(k) / rate_); }

bool Pace::Due(Clock::time_point* wake)
{
    if (stepping_) {
        if (steps_ == 0) {
            *wake = Clock::time_point::max();
            return false;
        }
        --steps_;
        return true;
    }
    if (rate_ == 0)
        return true;
    if (budget_ == 0) {
        const Clock::time_point now = Clock::now();
        // After a rest the count starts afresh, rather than catching up on
        // the turns nobody needed.
        if (std::exchange(rested_, false) && DueTime(sent_) < now) {
            anchor_ = now;
            sent_ = 0;
        }
        // Every message due by now: those whose k / rate_ has passed.
        if (now >= anchor_) {
            const double due = std::floor(std::chrono::duration<double>(now - anchor_).count() * rate_) + 1;
            const uint64_t count = due < kCountless ? uint64_t(due) : uint64_t(kCountless);
            budget_ = count > sent_ ? count - sent_ : 0;
        }
        if (budget_ == 0) {
            *wake = std::max(DueTime(sent_), now + kLeastSleep);
            return false;
        }
    }
    --budget_;
    ++sent_;
    return true;
}

}  // namespace kit
