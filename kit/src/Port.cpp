#include "Port.h"

#include <cmath>

namespace kit {

namespace {

constexpr size_t kInitialRing = 1024;
constexpr size_t kInitialHeld = 64;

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
    if (entry.slot & kInputBit)
        TookInput();
    const uint32 slot = entry.slot & ~kKindBits;
    if (slot == kNoSlot) {
        out.what = entry.what;
        out.MakeEmpty();
        return true;
    }
    out = pool_[slot - 1];
    free_slots_.push_back(slot);
    if (entry.slot & kControlBit) {
        ApplyPace(out);
        return false;
    }
    return true;
}

bool Port::Take(uint64_t entry, BMessage& out)
{
    if (entry > UINT32_MAX)
        return TakeStored(std::bit_cast<Entry>(entry), out);
    out.what = static_cast<uint32>(entry);
    out.MakeEmpty();
    return true;
}

// An input message has left the queue.  A display that waits for room
// registers first and checks again, so one of the two sees the other.
void Port::TookInput()
{
    input_.fetch_sub(1);
    if (input_waiters_.load() > 0) {
        std::lock_guard lock(mutex_);
        room_.notify_all();
    }
}

status_t Port::PostLocalUncommon(uint32 what, Sender sender)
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
        const uint32 kind = remote.data & (kSystemBit | kInputBit | kControlBit);
        const uint32 data = remote.data & ~kKindBits;
        if (kind)
            CountSystem(+1);
        Push({remote.what, kind | (data == kNoSlot ? kNoSlot : Store(taken_data_[data - 1]))});
    }
    taken_.clear();
    taken_data_.clear();
}

// A change of pace, in the looper's thread, in its turn among the other
// messages: what came before it is under the old pace, what comes after
// under the new one.
void Port::ApplyPace(const BMessage& control)
{
    int64 steps = -1, bits = 0;
    bool at_once = false;
    control.FindInt64("steps", &steps);
    control.FindInt64("rate", &bits);
    control.FindBool("at_once", &at_once);
    if (steps >= 0) {
        stepping_ = true;
        steps_ += uint64_t(steps);
        attention_.RaisePaced();
        return;
    }
    const double rate = std::bit_cast<double>(bits);
    stepping_ = false;
    steps_ = 0;
    if (rate > 0) {
        interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
        if (interval_ <= Clock::duration::zero())
            interval_ = Clock::duration(1);
        const Clock::time_point now = Clock::now();
        next_turn_ = at_once ? now : now + interval_;
        attention_.RaisePaced();
    } else {
        interval_ = Clock::duration::zero();
        // Whatever is held still goes first, in order.
        if (held_count_.load(std::memory_order_relaxed) > 0)
            attention_.RaisePaced();
        else
            attention_.ClearPaced();
    }
}

void Port::Hold(uint64_t entry)
{
    const size_t count = held_count_.load(std::memory_order_relaxed);
    if (count == held_.size()) {
        std::vector<uint64_t> larger(std::max(kInitialHeld, 2 * held_.size()));
        for (size_t n = 0; n < count; ++n)
            larger[n] = held_[(held_head_ + n) % held_.size()];
        held_.swap(larger);
        held_head_ = 0;
    }
    held_[(held_head_ + count) % held_.size()] = entry;
    held_count_.store(count + 1, std::memory_order_relaxed);
}

bool Port::NextPaced(BMessage& out, Clock::time_point* wake)
{
    TakeInRemote();
    // Program messages queue up behind the ones already held, so that they
    // keep their order; the first system message goes at once.
    for (size_t size = size_.load(std::memory_order_relaxed); size > 0; --size) {
        const uint64_t entry = ring_[head_];
        head_ = (head_ + 1) & mask_;
        size_.store(size - 1, std::memory_order_relaxed);
        if (entry > UINT32_MAX && (std::bit_cast<Entry>(entry).slot & kSystemBit)) {
            if (Take(entry, out))
                return true;
            continue;
        }
        Hold(entry);
    }
    UpdateFastLimit();
    const size_t held = held_count_.load(std::memory_order_relaxed);
    if (held == 0) {
        if (interval_ == Clock::duration::zero() && !stepping_)
            attention_.ClearPaced();
        *wake = Clock::time_point::max();
        return false;
    }
    const bool stepped = stepping_ && steps_ > 0;
    if (stepping_ && !stepped) {
        *wake = Clock::time_point::max();
        return false;
    }
    const bool paced = !stepping_ && interval_ > Clock::duration::zero();
    const Clock::time_point now = paced ? Clock::now() : Clock::time_point{};
    if (paced && now < next_turn_) {
        *wake = next_turn_;
        return false;
    }
    if (stepped)
        --steps_;
    const uint64_t entry = held_[held_head_];
    held_head_ = (held_head_ + 1) % held_.size();
    held_count_.store(held - 1, std::memory_order_relaxed);
    UpdateFastLimit();
    if (paced) {
        // A turn taken late moves the next one only as far as it must, so
        // that the rate holds over time; after a pause the count starts
        // afresh rather than catching up.
        next_turn_ = now - next_turn_ < interval_ ? next_turn_ + interval_ : now + interval_;
    } else if (held == 1 && !stepping_) {
        attention_.ClearPaced();
    }
    return Take(entry, out);
}

void Port::Wait(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    while (!attention_.RemotePosts() && !closed_) {
        sleeping_ = true;
        holding_ = held_count_.load(std::memory_order_relaxed) > 0;
        // Steps that find nothing to let through are dropped, so that they
        // cannot let a later message pass early.
        if (!holding_)
            steps_ = 0;
        steps_left_ = steps_;
        idle_.notify_all();
        if (deadline == Clock::time_point::max())
            wake_.wait(lock);
        else if (wake_.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    sleeping_ = false;
    holding_ = false;
}

status_t Port::PostRemote(uint32 what, const BMessage* message, uint32 kind)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return B_BAD_PORT_ID;
    if (kind == 0 && !HasRoom())
        return B_WOULD_BLOCK;
    Remote remote{what, kind | kNoSlot};
    if (message && !message->IsEmpty()) {
        remote_data_.push_back(*message);
        remote.data = kind | static_cast<uint32>(remote_data_.size());
    }
    remote_.push_back(remote);
    if (kind == 0)
        remote_program_.store(remote_program_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    attention_.RaiseRemotePosts();
    if (sleeping_) {
        sleeping_ = false;
        wake_.notify_one();
    }
    return B_OK;
}

status_t Port::Post(uint32 what, Sender sender)
{
    return PostRemote(what, nullptr, sender == Sender::kSystem ? kSystemBit : 0);
}

status_t Port::Post(const BMessage& message, Sender sender)
{
    return PostRemote(message.what, &message, sender == Sender::kSystem ? kSystemBit : 0);
}

status_t Port::PostInput(const BMessage& message, Input mode, bool merges)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_)
            return B_BAD_PORT_ID;
        // The last message not yet taken in is the last one posted: nothing
        // came after it, from any thread.
        if (merges && !remote_.empty() && (remote_.back().data & kMergesBit) && remote_.back().what == message.what) {
            Remote& last = remote_.back();
            const uint32 data = last.data & ~kKindBits;
            if (data != kNoSlot) {
                remote_data_[data - 1] = message;
            } else if (!message.IsEmpty()) {
                remote_data_.push_back(message);
                last.data |= static_cast<uint32>(remote_data_.size());
            }
            return B_OK;
        }
        if (input_.load() < kInputCapacity)
            break;
        if (mode == Input::kTry)
            return B_WOULD_BLOCK;
        input_waiters_.fetch_add(1);
        while (!closed_ && input_.load() >= kInputCapacity)
            room_.wait(lock);
        input_waiters_.fetch_sub(1);
    }
    input_.fetch_add(1);
    lock.unlock();
    const status_t status = PostRemote(message.what, &message, kSystemBit | kInputBit | (merges ? kMergesBit : 0));
    if (status != B_OK)
        input_.fetch_sub(1);
    return status;
}

void Port::SetRate(double per_second, bool at_once)
{
    if (!(per_second >= 0) || !std::isfinite(per_second))
        per_second = 0;
    {
        std::lock_guard lock(mutex_);
        rate_ = per_second;
    }
    BMessage control(kPaceCode);
    control.AddInt64("rate", std::bit_cast<int64>(per_second));
    control.AddBool("at_once", at_once);
    PostRemote(control.what, &control, kSystemBit | kControlBit);
}

void Port::Step(uint64_t count)
{
    BMessage control(kPaceCode);
    control.AddInt64("steps", int64(std::min<uint64_t>(count, INT64_MAX)));
    PostRemote(control.what, &control, kSystemBit | kControlBit);
}

bool Port::WaitStepped(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_until(lock, deadline,
                            [this] { return closed_ || (sleeping_ && !attention_.RemotePosts() && steps_left_ == 0); });
}

double Port::Rate() const
{
    std::lock_guard lock(mutex_);
    return rate_;
}

bool Port::WaitIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_until(lock, deadline,
                            [this] { return closed_ || (sleeping_ && !holding_ && !attention_.RemotePosts()); });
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
    room_.notify_all();
}

}  // namespace kit
