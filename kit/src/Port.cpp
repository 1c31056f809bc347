#include "Port.h"

#include <cmath>
#include <utility>

namespace kit {

namespace {

constexpr size_t kInitialRing = 1024;
constexpr size_t kInitialHeld = 64;

// More messages than any run can have: what a count saturates at.
constexpr double kCountless = 0x1p62;

// `seconds` (0 or more) on the clock, or max() when it is further away than
// the longest wait.
Port::Clock::time_point After(Port::Clock::time_point from, double seconds)
{
    if (!(seconds <= Port::kLongestWait) || from == Port::Clock::time_point::max())
        return Port::Clock::time_point::max();
    return from + std::chrono::duration_cast<Port::Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Port::Port(uint32 capacity)
    : capacity_(capacity), ring_(std::make_unique<Entry[]>(kInitialRing)), mask_(kInitialRing - 1)
{
    UpdateFastLimit();
    remote_.reserve(256);
    taken_.reserve(256);
}

void Port::Grow()
{
    const size_t length = mask_ + 1;
    auto larger = std::make_unique<Entry[]>(2 * length);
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
        return 0;
    if (free_slots_.empty()) {
        pool_.push_back(message);
        return static_cast<uint32>(pool_.size());
    }
    const uint32 slot = free_slots_.back();
    free_slots_.pop_back();
    pool_[slot - 1] = message;
    return slot;
}

void Port::Take(Entry entry, BMessage& out)
{
    if (IsSystem(entry.kind))
        CountSystem(-1);
    if (entry.kind == Kind::kInput || entry.kind == Kind::kMergingInput)
        TookInput();
    if (entry.slot == 0) {
        out.what = entry.what;
        out.MakeEmpty();
        return;
    }
    out = pool_[entry.slot - 1];
    free_slots_.push_back(entry.slot);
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

void Port::GiveUpFront()
{
    if (std::exchange(front_, Front::kUnused) == Front::kEmpty)
        size_.store(size_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    else
        ring_[head_] = Entry::Plain(front_what_);
}

status_t Port::PostLocalUncommon(uint32 what, Sender sender)
{
    Settle();
    TakeInRemote();
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    if (sender == Sender::kSystem) {
        CountSystem(+1);
        Push({what, 0, Kind::kSystem});
    } else {
        Push({what});
    }
    return B_OK;
}

status_t Port::PostLocal(const BMessage& message, Sender sender)
{
    Settle();
    TakeInRemote();
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    const Kind kind = sender == Sender::kSystem ? Kind::kSystem : Kind::kProgram;
    if (IsSystem(kind))
        CountSystem(+1);
    Push({message.what, Store(message), kind});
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
        paces_.insert(paces_.end(), remote_paces_.begin(), remote_paces_.end());
        remote_paces_.clear();
        // The moved messages are counted in size_ as they are pushed; a
        // posting thread may briefly see them in neither count, which lets
        // at most the posts in flight past the capacity.
        remote_program_.store(0, std::memory_order_relaxed);
        attention_.ClearRemotePosts();
    }
    for (const Remote& remote : taken_) {
        if (IsSystem(remote.kind))
            CountSystem(+1);
        Push({remote.what, remote.data == 0 ? 0 : Store(taken_data_[remote.data - 1]), remote.kind});
    }
    taken_.clear();
    taken_data_.clear();
}

bool Port::NextUncommon(BMessage& out, Clock::time_point* wake)
{
    Settle();
    for (;;) {
        TakeInRemote();
        if (attention_.Paced()) {
            // The common case of a paced animation, while its turns are due
            // already: its next step goes straight from the ring.
            const size_t size = size_.load(std::memory_order_relaxed);
            if (budget_ > 0 && size > 0 && ring_[head_].Plain() && held_count_.load(std::memory_order_relaxed) == 0 &&
                !stepping_) {
                --budget_;
                ++sent_;
                out.what = Pop().what;
                out.MakeEmpty();
                return true;
            }
            switch (NextPaced(out, wake)) {
            case Paced::kMessage:
                return true;
            case Paced::kNone:
                return false;
            case Paced::kUnpaced:
                continue;
            }
        }
        if (size_.load(std::memory_order_relaxed) == 0) {
            *wake = Clock::time_point::max();
            return false;
        }
        const Entry entry = Pop();
        if (entry.kind == Kind::kPace) {
            CountSystem(-1);
            ApplyPace();
            continue;
        }
        Take(entry, out);
        return true;
    }
}

// A change of pace, in its turn among the other messages: what came before
// it is under the old pace, what comes after under the new one.
void Port::ApplyPace()
{
    const PaceChange change = paces_.front();
    paces_.pop_front();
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
    UpdatePaced();
}

// A port is paced while a rate or a step is set, and while program
// messages wait that were held under one: they still go first, in order.
void Port::UpdatePaced()
{
    if (rate_ > 0 || stepping_ || held_count_.load(std::memory_order_relaxed) > 0)
        attention_.RaisePaced();
    else
        attention_.ClearPaced();
}

void Port::Hold(Entry entry)
{
    const size_t count = held_count_.load(std::memory_order_relaxed);
    if (count == held_.size()) {
        std::vector<Entry> larger(std::max(kInitialHeld, 2 * held_.size()));
        for (size_t n = 0; n < count; ++n)
            larger[n] = held_[(held_head_ + n) & (held_.size() - 1)];
        held_.swap(larger);
        held_head_ = 0;
    }
    held_[(held_head_ + count) & (held_.size() - 1)] = entry;
    held_count_.store(count + 1, std::memory_order_relaxed);
}

Port::Entry Port::Release()
{
    const Entry entry = held_[held_head_];
    held_head_ = (held_head_ + 1) & (held_.size() - 1);
    held_count_.store(held_count_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return entry;
}

Port::Clock::time_point Port::DueTime(uint64_t k) const { return After(anchor_, double(k) / rate_); }

// Whether the first held message may go now; if not, `wake` is when it may.
bool Port::Due(Clock::time_point* wake)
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

// Program messages queue up behind the ones already held, so that they
// keep their order; the first system message goes at once.
Port::Paced Port::NextPaced(BMessage& out, Clock::time_point* wake)
{
    while (size_.load(std::memory_order_relaxed) > 0) {
        const Entry entry = Pop();
        if (entry.kind == Kind::kPace) {
            CountSystem(-1);
            ApplyPace();
            if (!attention_.Paced())
                return Paced::kUnpaced;
            continue;
        }
        if (IsSystem(entry.kind)) {
            Take(entry, out);
            return Paced::kMessage;
        }
        Hold(entry);
    }
    UpdateFastLimit();
    if (held_count_.load(std::memory_order_relaxed) == 0) {
        *wake = Clock::time_point::max();
        UpdatePaced();
        return Paced::kNone;
    }
    if (!Due(wake))
        return Paced::kNone;
    const Entry entry = Release();
    UpdateFastLimit();
    UpdatePaced();
    Take(entry, out);
    return Paced::kMessage;
}

void Port::Wait(Clock::time_point deadline)
{
    Settle();
    std::unique_lock lock(mutex_);
    while (!attention_.RemotePosts() && !closed_) {
        sleeping_ = true;
        holding_ = held_count_.load(std::memory_order_relaxed) > 0;
        // Steps that find nothing to let through are dropped, so that they
        // cannot let a later message pass early; and a paced looper with
        // nothing to do has rested.
        if (!holding_) {
            steps_ = 0;
            budget_ = 0;
            rested_ = true;
        }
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

status_t Port::PostRemote(uint32 what, const BMessage* message, Kind kind)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return B_BAD_PORT_ID;
    if (kind == Kind::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    Remote remote{what, 0, kind};
    if (message && !message->IsEmpty()) {
        remote_data_.push_back(*message);
        remote.data = static_cast<uint32>(remote_data_.size());
    }
    remote_.push_back(remote);
    if (kind == Kind::kProgram)
        remote_program_.store(remote_program_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    Announce();
    return B_OK;
}

// Under mutex_, after a post: the looper takes it in at its next message,
// or wakes for it.
void Port::Announce()
{
    attention_.RaiseRemotePosts();
    if (sleeping_) {
        sleeping_ = false;
        wake_.notify_one();
    }
}

status_t Port::Post(uint32 what, Sender sender)
{
    return PostRemote(what, nullptr, sender == Sender::kSystem ? Kind::kSystem : Kind::kProgram);
}

status_t Port::Post(const BMessage& message, Sender sender)
{
    return PostRemote(message.what, &message, sender == Sender::kSystem ? Kind::kSystem : Kind::kProgram);
}

status_t Port::PostInput(const BMessage& message, Input mode, bool merges)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_)
            return B_BAD_PORT_ID;
        // The last message not yet taken in is the last one posted: nothing
        // came after it, from any thread.
        if (merges && !remote_.empty() && remote_.back().kind == Kind::kMergingInput &&
            remote_.back().what == message.what) {
            Remote& last = remote_.back();
            if (last.data != 0) {
                remote_data_[last.data - 1] = message;
            } else if (!message.IsEmpty()) {
                remote_data_.push_back(message);
                last.data = static_cast<uint32>(remote_data_.size());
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
    const status_t status = PostRemote(message.what, &message, merges ? Kind::kMergingInput : Kind::kInput);
    if (status != B_OK)
        input_.fetch_sub(1);
    return status;
}

void Port::SetRate(double per_second)
{
    if (!(per_second >= 0) || !std::isfinite(per_second))
        per_second = 0;
    PostPace({false, 0, per_second});
}

void Port::Step(uint64_t count) { PostPace({true, count, 0}); }

// The change waits beside the queue; an entry in the queue marks its turn.
void Port::PostPace(const PaceChange& change)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    if (!change.step)
        asked_rate_ = change.rate;
    remote_paces_.push_back(change);
    remote_.push_back({0, 0, Kind::kPace});
    Announce();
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
    return asked_rate_;
}

bool Port::WaitIdle(Clock::time_point deadline)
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
    remote_paces_.clear();
    remote_program_.store(0, std::memory_order_relaxed);
    attention_.ClearRemotePosts();
    wake_.notify_all();
    idle_.notify_all();
    room_.notify_all();
}

}  // namespace kit
