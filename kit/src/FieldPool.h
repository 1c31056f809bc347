// The fields of the messages in a looper's own queue, kept in slots that are
// reused, so that a steady stream of messages allocates nothing.  The
// looper's thread only.
//
// The invariant: every slot is either named by one queued entry or free,
// never both; a message without fields takes no slot.
#pragma once

#include "Check.h"
#include "QueueEntry.h"

#include <Message.h>

#include <vector>

namespace kit {

class FieldPool {
public:
    // The slot of a copy of the message's fields, for QueueEntry::slot: 0
    // when it has none.
    uint32 Store(const BMessage& message)
    {
        if (message.IsEmpty())
            return 0;
        uint32 slot;
        if (free_.empty()) {
            pool_.push_back(message);
            slot = static_cast<uint32>(pool_.size());
        } else {
            slot = free_.back();
            free_.pop_back();
            pool_[slot - 1] = message;
        }
        CountInUse(+1);
        return slot;
    }

    // The message of an entry that leaves the queue; its slot is free again.
    void Take(QueueEntry entry, BMessage& out)
    {
        if (entry.slot == 0) {
            out.what = entry.what;
            out.MakeEmpty();
            return;
        }
        KIT_CHECK(entry.slot <= pool_.size());
        out = pool_[entry.slot - 1];
        free_.push_back(entry.slot);
        CountInUse(-1);
    }

private:
    void CountInUse([[maybe_unused]] int delta)
    {
#if KIT_CHECKS
        in_use_ += size_t(delta);
        KIT_CHECK(in_use_ + free_.size() == pool_.size());
#endif
    }

    std::vector<BMessage> pool_;
    std::vector<uint32> free_;
#if KIT_CHECKS
    size_t in_use_ = 0;
#endif
};

}  // namespace kit
