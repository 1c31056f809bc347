#include "Port.h"

#include <utility>

namespace kit {

Port::Port(uint32 capacity) : capacity_(capacity), ring_(1024)
{
    remote_.reserve(256);
    taken_.reserve(256);
}

bool Port::HasRoom() const
{
    return local_program_.load(std::memory_order_relaxed) + remote_program_.load(std::memory_order_relaxed) <
           capacity_;
}

void Port::Push(Entry entry)
{
    if (size_ == ring_.size()) {
        std::vector<Entry> larger(ring_.size() * 2);
        for (size_t n = 0; n < size_; ++n)
            larger[n] = ring_[(head_ + n) & (ring_.size() - 1)];
        ring_.swap(larger);
        head_ = 0;
    }
    ring_[(head_ + size_) & (ring_.size() - 1)] = entry;
    ++size_;
}

void Port::CountProgram(int32 delta)
{
    local_program_.store(local_program_.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

uint32 Port::Store(const BMessage& message)
{
    if (message.IsEmpty())
        return kNoSlot;
    if (free_slots_.empty()) {
        pool_.push_back(message);
        return static_cast<uint32>(pool_.size() - 1);
    }
    const uint32 slot = free_slots_.back();
    free_slots_.pop_back();
    pool_[slot] = message;
    return slot;
}

status_t Port::PostLocal(uint32 what, Sender sender)
{
    if (RemotePending())
        Drain();
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    Push({what, sender == Sender::kSystem ? kSystemBit | kNoSlot : kNoSlot});
    if (sender == Sender::kProgram)
        CountProgram(+1);
    return B_OK;
}

status_t Port::PostLocal(const BMessage& message, Sender sender)
{
    if (RemotePending())
        Drain();
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    const uint32 slot = Store(message);
    Push({message.what, (sender == Sender::kSystem ? kSystemBit : 0) | slot});
    if (sender == Sender::kProgram)
        CountProgram(+1);
    return B_OK;
}

bool Port::Next(BMessage& out)
{
    if (RemotePending())
        Drain();
    if (size_ == 0)
        return false;
    const Entry entry = ring_[head_];
    head_ = (head_ + 1) & (ring_.size() - 1);
    --size_;
    if (!(entry.slot & kSystemBit))
        CountProgram(-1);
    const uint32 slot = entry.slot & ~kSystemBit;
    if (slot == kNoSlot) {
        out.what = entry.what;
        out.MakeEmpty();
    } else {
        out = pool_[slot];
        free_slots_.push_back(slot);
    }
    return true;
}

void Port::Drain()
{
    {
        std::lock_guard lock(mutex_);
        taken_.swap(remote_);
        taken_data_.swap(remote_data_);
        const uint32 program = remote_program_.load(std::memory_order_relaxed);
        // Both counts change together under the mutex, so a posting thread
        // never sees these messages counted twice or not at all.
        CountProgram(static_cast<int32>(program));
        remote_program_.store(0, std::memory_order_relaxed);
        pending_.store(false, std::memory_order_relaxed);
    }
    for (const Remote& remote : taken_) {
        Entry entry = remote.entry;
        if (remote.data != kNoSlot)
            entry.slot = (entry.slot & kSystemBit) | Store(taken_data_[remote.data]);
        Push(entry);
    }
    taken_.clear();
    taken_data_.clear();
}

void Port::Wait()
{
    std::unique_lock lock(mutex_);
    while (!pending_.load(std::memory_order_relaxed) && !closed_) {
        sleeping_ = true;
        idle_.notify_all();
        wake_.wait(lock);
    }
    sleeping_ = false;
}

status_t Port::PostRemote(uint32 what, const BMessage* message, Sender sender)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return B_BAD_PORT_ID;
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    Remote remote{{what, sender == Sender::kSystem ? kSystemBit | kNoSlot : kNoSlot}, kNoSlot};
    if (message && !message->IsEmpty()) {
        remote.data = static_cast<uint32>(remote_data_.size());
        remote_data_.push_back(*message);
    }
    remote_.push_back(remote);
    if (sender == Sender::kProgram)
        remote_program_.store(remote_program_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    pending_.store(true, std::memory_order_release);
    if (sleeping_) {
        sleeping_ = false;
        wake_.notify_one();
    }
    return B_OK;
}

status_t Port::Post(uint32 what, Sender sender) { return PostRemote(what, nullptr, sender); }

status_t Port::Post(const BMessage& message, Sender sender) { return PostRemote(message.what, &message, sender); }

bool Port::WaitIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_until(lock, deadline, [this] {
        return closed_ || (sleeping_ && !pending_.load(std::memory_order_relaxed));
    });
}

void Port::Close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    remote_.clear();
    remote_data_.clear();
    remote_program_.store(0, std::memory_order_relaxed);
    pending_.store(false, std::memory_order_relaxed);
    wake_.notify_all();
    idle_.notify_all();
}

}  // namespace kit
