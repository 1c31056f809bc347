/*
 * Handles the self-queue's uncommon steps: giving up the front place, and doubling a full ring.
 */
#include "SelfQueue.h"

#include <utility>

namespace kit {

namespace {

// A power of two, and doubling keeps it one, so `& mask_` wraps an index.
constexpr size_t kInitialRing = 1024;

}  // namespace

SelfQueue::SelfQueue() : ring_(std::make_unique<QueueEntry[]>(kInitialRing)), mask_(kInitialRing - 1), fast_limit_(0) {}

void SelfQueue::GiveUpFront()
{
    if (std::exchange(front_, Front::kOff) == Front::kReserved) {
        counted_.store(counted_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    } else {
        // The message was already counted while in front, so counted_ stays as it is.
        ring_[head_] = QueueEntry::Plain(front_what_);
        CountEntries(+1);
    }
}

void SelfQueue::Grow()
{
    const size_t length = mask_ + 1;
    auto larger = std::make_unique<QueueEntry[]>(2 * length);
    // Unwraps from the head: with head_ 1000 of 1024, old index 0 lands at 24.
    for (size_t n = 0; n < length; ++n)
        larger[n] = ring_[(head_ + n) & mask_];
    ring_ = std::move(larger);
    mask_ = 2 * length - 1;
    head_ = 0;
    // fast_limit_ was capped by the old length.
    SetRoom(room_);
}

}  // namespace kit
