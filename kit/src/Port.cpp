#include "Port.h"

namespace kit {

namespace {

constexpr size_t kInitialRing = 1024;

}  // namespace

Port::Port(uint32 capacity)
    : capacity_(capacity), ring_(std::make_unique<uint64_t[]>(kInitialRing)), mask_(kInitialRing - 1)
{
    UpdateFastLimit();
    remote_.reserve(256);
    taken_.reserve(256);
}

void Port::Grow()
{
    const size_t length = mask_ + 1;
    auto larger = std::make_unique<uint64_t[]>(2 * length);
    for (size_t n = 0; n < length; ++n)
        larger[n] = ring_[(head_ + n) & mask_];
    ring_ = std::move(larger);
    mask_ = 2 * length - 1;
    head_ = 0;
    UpdateFastLimit();
}

uint32 Port::Store(const BMessage& message)
{
    if (message.IsEmpty())
        return kNoSlot;
    if (free_slots_.empty()) {
        pool_.push_back(message);
        return static_cast<uint32>(pool_.size());
    }
    const uint32 slot = free_slots_.back();
    free_slots_.pop_back();
    pool_[slot - 1] = message;
    return slot;
}

bool Port::TakeStored(Entry entry, BMessage& out)
{
    if (entry.slot & kSystemBit)
        CountSystem(-1);
    const uint32 slot = entry.slot & ~kSystemBit;
    if (slot == kNoSlot) {
        out.what = entry.what;
        out.MakeEmpty();
        return true;
    }
    out = pool_[slot - 1];
    free_slots_.push_back(slot);
    return true;
}

status_t Port::PostLocalSlowly(uint32 what, Sender sender)
{
    if (RemotePending())
        Drain();
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    if (sender == Sender::kSystem) {
        CountSystem(+1);
        Push({what, kSystemBit | kNoSlot});
    } else {
        Push({what, kNoSlot});
    }
    return B_OK;
}

status_t Port::PostLocal(const BMessage& message, Sender sender)
{
    if (RemotePending())
        Drain();
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    const uint32 system = sender == Sender::kSystem ? kSystemBit : 0;
    if (system)
        CountSystem(+1);
    Push({message.what, system | Store(message)});
    return B_OK;
}

void Port::Drain()
{
    {
        std::lock_guard lock(mutex_);
        taken_.swap(remote_);
        taken_data_.swap(remote_data_);
        // The two buffers take turns; give the one that posting threads fill
        // next as much room as the other has needed, so that once a burst of
        // some size has been seen, posting never allocates, whichever buffer
        // it happened to land in.
        remote_.reserve(taken_.capacity());
        remote_data_.reserve(taken_data_.capacity());
        // The moved messages are counted in size_ as they are pushed; a
        // posting thread may briefly see them in neither count, which lets
        // at most the posts in flight past the capacity.
        remote_program_.store(0, std::memory_order_relaxed);
        attention_.ClearRemotePosts();
    }
    for (const Remote& remote : taken_) {
        const uint32 system = remote.data & kSystemBit;
        const uint32 data = remote.data & ~kSystemBit;
        if (system)
            CountSystem(+1);
        Push({remote.what, system | (data == kNoSlot ? kNoSlot : Store(taken_data_[data - 1]))});
    }
    taken_.clear();
    taken_data_.clear();
}

void Port::Wait()
{
    std::unique_lock lock(mutex_);
    while (!attention_.RemotePosts() && !closed_) {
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
    const uint32 system = sender == Sender::kSystem ? kSystemBit : 0;
    Remote remote{what, system | kNoSlot};
    if (message && !message->IsEmpty()) {
        remote_data_.push_back(*message);
        remote.data = system | static_cast<uint32>(remote_data_.size());
    }
    remote_.push_back(remote);
    if (!system)
        remote_program_.store(remote_program_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    attention_.RaiseRemotePosts();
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
        return closed_ || (sleeping_ && !attention_.RemotePosts());
    });
}

void Port::Close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    remote_.clear();
    remote_data_.clear();
    remote_program_.store(0, std::memory_order_relaxed);
    attention_.ClearRemotePosts();
    wake_.notify_all();
    idle_.notify_all();
}

}  // namespace kit
