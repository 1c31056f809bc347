// What the entries of a looper's own queue carry beyond a code, the fields
// of a message or a display's input, kept in slots that are reused, so that
// a steady stream of messages allocates nothing.  The looper's thread only.
//
// The invariant: every slot is either named by one queued entry
// (QueueEntry::slot, 1 + its index) or free, never both.
#pragma once

#include "Check.h"

#include <SupportDefs.h>

#include <utility>
#include <vector>

namespace kit {

template <class T>
class SlotPool {
public:
    // The slot of a copy of `value`, for QueueEntry::slot.
    uint32 Store(const T& value)
    {
        uint32 slot;
        if (free_.empty()) {
            pool_.push_back(value);
            slot = static_cast<uint32>(pool_.size());
        } else {
            slot = free_.back();
            free_.pop_back();
            pool_[slot - 1] = value;
        }
        CountInUse(+1);
        return slot;
    }

    // The value of a slot whose entry leaves the queue, until the next
    // Store(); the slot is free again.
    const T& Take(uint32 slot)
    {
        KIT_CHECK(slot >= 1 && slot <= pool_.size());
        free_.push_back(slot);
        CountInUse(-1);
        return pool_[slot - 1];
    }

private:
    void CountInUse([[maybe_unused]] int delta)
    {
#if KIT_CHECKS
        in_use_ += size_t(delta);
        KIT_CHECK(in_use_ + free_.size() == pool_.size());
#endif
    }

    std::vector<T> pool_;
    std::vector<uint32> free_;
#if KIT_CHECKS
    size_t in_use_ = 0;
#endif
};

}  // namespace kit
