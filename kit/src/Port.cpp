#include "Port.h"

#include <cmath>
#include <utility>

namespace kit {

Port::Port(uint32 capacity) : capacity_(capacity)
{
    UpdateRoom();
    inbox_.posts.reserve(256);
    taken_.posts.reserve(256);
}

void Port::Check() const
{
    self_.Check();
    capacity_.Check(self_.Counted());
    pace_.Check(attention_.Paced());
}

Port::Taken Port::Take(QueueEntry entry, BMessage& out)
{
    took_program_ = !entry.IsSystem();
    if (entry.IsSystem())
        CountSystem(-1);
    if (entry.IsInput()) {
        input_.Took(mutex_);
        taken_input_ = inputs_.Take(entry.slot);
        out.what = entry.what;
        out.MakeEmpty();
        return Taken::kInput;
    }
    if (entry.slot == 0) {
        out.what = entry.what;
        out.MakeEmpty();
    } else {
        out = fields_.Take(entry.slot);
    }
    return Taken::kMessage;
}

status_t Port::PostLocalAfterTakingIn(uint32 what, Sender sender)
{
    self_.Settle();
    TakeInRemote();
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    if (sender == Sender::kSystem) {
        CountSystem(+1);
        self_.Push({what, 0, Kind::kSystem});
    } else {
        self_.Push({what});
    }
    Check();
    return B_OK;
}

status_t Port::PostLocal(const BMessage& message, Sender sender)
{
    self_.Settle();
    TakeInRemote();
    if (sender == Sender::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    const Kind kind = sender == Sender::kSystem ? Kind::kSystem : Kind::kProgram;
    if (kind == Kind::kSystem)
        CountSystem(+1);
    self_.Push({message.what, message.IsEmpty() ? 0 : fields_.Store(message), kind});
    Check();
    return B_OK;
}

void Port::Drain()
{
    {
        std::lock_guard lock(mutex_);
        std::swap(taken_, inbox_);
        // The two buffers take turns; give the one that posting threads fill
        // next as much room as the other has needed, so that once a burst of
        // some size has been seen, posting never allocates, whichever buffer
        // it happened to land in.
        inbox_.posts.reserve(taken_.posts.capacity());
        inbox_.fields.reserve(taken_.fields.capacity());
        inbox_.inputs.reserve(taken_.inputs.capacity());
        pace_.Queue(taken_.paces);
        // The moved messages are counted in the self-queue as they are
        // pushed.
        capacity_.EmptyInbox();
        attention_.ClearRemotePosts();
    }
    for (const Inbox::Post& post : taken_.posts) {
        if (post.kind != Kind::kProgram)
            CountSystem(+1);
        uint32 slot = 0;
        if (post.kind == Kind::kInput || post.kind == Kind::kMergingInput)
            slot = inputs_.Store(taken_.inputs[post.data - 1]);
        else if (post.data != 0)
            slot = fields_.Store(taken_.fields[post.data - 1]);
        self_.Push({post.what, slot, post.kind});
    }
    taken_.Clear();
}

Port::Taken Port::NextAfterTakingIn(BMessage& out, Clock::time_point* wake)
{
    self_.Settle();
    for (;;) {
        TakeInRemote();
        if (attention_.Paced()) {
            // The common case of a paced animation, while its turns are due
            // already: its next step goes straight from the ring.
            if (self_.Entries() > 0 && self_.Head().Plain() && pace_.TakeTurnAhead()) {
                took_program_ = true;
                out.what = self_.Pop().what;
                out.MakeEmpty();
                return Taken::kMessage;
            }
            const Paced paced = NextPaced(out, wake);
            if (!paced.unpaced)
                return paced.taken;
            continue;
        }
        Check();
        if (self_.Entries() == 0) {
            *wake = Clock::time_point::max();
            return Taken::kNothing;
        }
        const QueueEntry entry = self_.Pop();
        if (entry.kind == Kind::kPace) {
            CountSystem(-1);
            ApplyPace();
            continue;
        }
        return Take(entry, out);
    }
}

// A change of pace, in its turn among the other messages.
void Port::ApplyPace()
{
    pace_.ApplyNext();
    UpdatePaced();
}

// A port is paced while its pace is active.
void Port::UpdatePaced()
{
    if (pace_.Active())
        attention_.RaisePaced();
    else
        attention_.ClearPaced();
}

// Program messages queue up behind the ones already held, so that they
// keep their order; the first system message goes at once.
Port::Paced Port::NextPaced(BMessage& out, Clock::time_point* wake)
{
    while (self_.Entries() > 0) {
        const QueueEntry entry = self_.Pop();
        if (entry.kind == Kind::kPace) {
            CountSystem(-1);
            ApplyPace();
            if (!attention_.Paced())
                return {Taken::kNothing, true};
            continue;
        }
        if (entry.IsSystem())
            return {Take(entry, out)};
        pace_.Hold(entry);
    }
    UpdateRoom();
    if (pace_.Held() == 0) {
        *wake = Clock::time_point::max();
        UpdatePaced();
        return {Taken::kNothing};
    }
    if (!pace_.Due(wake))
        return {Taken::kNothing};
    const QueueEntry entry = pace_.Release();
    UpdateRoom();
    UpdatePaced();
    return {Take(entry, out)};
}

void Port::Wait(Clock::time_point deadline)
{
    self_.Settle();
    Check();
    std::unique_lock lock(mutex_);
    while (!attention_.RemotePosts() && !closed_) {
        const bool holding = pace_.Held() > 0;
        if (!holding)
            pace_.Rest();
        idle_.Sleep(holding, pace_.StepsLeft());
        if (deadline == Clock::time_point::max())
            wake_.wait(lock);
        else if (wake_.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    idle_.Awake();
}

status_t Port::PostRemote(uint32 what, const BMessage* message, Kind kind)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return B_BAD_PORT_ID;
    if (kind == Kind::kProgram && !HasRoom())
        return B_WOULD_BLOCK;
    inbox_.Add(what, message, kind);
    if (kind == Kind::kProgram)
        capacity_.CountInInbox();
    Announce();
    return B_OK;
}

// Under mutex_, after a post: the looper takes it in at its next message,
// or wakes for it.
void Port::Announce()
{
    attention_.RaiseRemotePosts();
    if (idle_.WakeSleeper())
        wake_.notify_one();
}

status_t Port::Post(uint32 what, Sender sender)
{
    return PostRemote(what, nullptr, sender == Sender::kSystem ? Kind::kSystem : Kind::kProgram);
}

status_t Port::Post(const BMessage& message, Sender sender)
{
    return PostRemote(message.what, &message, sender == Sender::kSystem ? Kind::kSystem : Kind::kProgram);
}

status_t Port::PostInput(const InputEvent& event, InputMode mode)
{
    const bool merges = event.input.kind == Input::Kind::kMove;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_)
            return B_BAD_PORT_ID;
        if (merges && inbox_.MergeMove(event))
            return B_OK;
        if (input_.HasRoom())
            break;
        if (mode == InputMode::kTry)
            return B_WOULD_BLOCK;
        input_.WaitForRoom(lock, closed_);
    }
    // Admitted, the post is taken: the port is open, and input is never
    // refused for the capacity.
    input_.Admit();
    inbox_.AddInput(event, merges);
    Announce();
    return B_OK;
}

void Port::SetRate(double per_second)
{
    if (!(per_second >= 0) || !std::isfinite(per_second))
        per_second = 0;
    PostPace({false, 0, per_second});
}

void Port::Step(uint64_t count) { PostPace({true, count, 0}); }

// The change waits beside the queue; an entry in the queue marks its turn.
void Port::PostPace(const Pace::Change& change)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    if (!change.step)
        asked_rate_ = change.rate;
    inbox_.AddPace(change);
    Announce();
}

bool Port::WaitStepped(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return idle_.WaitStepped(lock, deadline, closed_, attention_);
}

double Port::Rate() const
{
    std::lock_guard lock(mutex_);
    return asked_rate_;
}

bool Port::WaitIdle(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return idle_.WaitIdle(lock, deadline, closed_, attention_);
}

void Port::Close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    inbox_.Clear();
    capacity_.EmptyInbox();
    attention_.ClearRemotePosts();
    wake_.notify_all();
    idle_.WakeAll();
    input_.WakeAll();
}

}  // namespace kit
