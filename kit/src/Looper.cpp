#include <Looper.h>

#include "Cores.h"
#include "Kit.h"

#include <AppDefs.h>
#include <Message.h>

namespace {

// The looper whose loop runs on this thread.  Posts from there go straight
// into the looper's own ring.
thread_local BLooper* tls_looper = nullptr;

}  // namespace

BLooper::BLooper(const char* name) : BLooper(name, std::make_shared<kit::LooperCore>(kQueueCapacity)) {}

BLooper::BLooper(const char* name, std::shared_ptr<kit::LooperCore> core) : BHandler(name), core_(std::move(core))
{
    looper_ = this;
}

BLooper::~BLooper() = default;

BLooper* BLooper::LooperForThisThread() { return tls_looper; }

status_t BLooper::PostMessage(uint32 what)
{
    if (tls_looper == this)
        return core_->port.PostLocal(what, kit::Sender::kProgram);
    return core_->port.Post(what, kit::Sender::kProgram);
}

status_t BLooper::PostMessage(const BMessage* message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    if (tls_looper == this)
        return core_->port.PostLocal(*message, kit::Sender::kProgram);
    return core_->port.Post(*message, kit::Sender::kProgram);
}

std::thread::id BLooper::Run()
{
    std::thread thread([this] {
        Loop();
        core_->lock.Unlock();
        delete this;
    });
    const std::thread::id id = thread.get_id();
    kit::AdoptThread(std::move(thread));
    return id;
}

void BLooper::Quit()
{
    if (tls_looper == this)
        EndLoop();
    else
        kit::ForceQuit(*core_);
}

bool BLooper::QuitRequested() { return true; }

bool BLooper::Lock()
{
    core_->lock.Lock();
    return true;
}

void BLooper::Unlock() { core_->lock.Unlock(); }

bool BLooper::IsLocked() const { return core_->lock.IsLockedByMe(); }

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
    switch (message->what) {
    case B_QUIT_REQUESTED:
        if (QuitRequested())
            Quit();
        break;
    case kit::kForceQuit:
        if (core_->quit_forced.load(std::memory_order_relaxed)) {
            EndLoop();
            break;
        }
        target->MessageReceived(message);
        break;
    default:
        target->MessageReceived(message);
    }
}

// The looper's thread: the loop ends after the current message.
void BLooper::EndLoop()
{
    quitting_ = true;
    core_->port.AttentionWord().RaiseQuit();
}

// The loop keeps the lock while there is work, lets other threads have it
// between two messages when they ask, and gives it up only to sleep.  All
// four things that call for more than taking the next message (the loop
// ending, a thread waiting for the lock, posts from other threads, a pace
// to keep) raise the attention word, so a busy loop tests one word per
// message.  It returns with the lock held and the port closed.
void BLooper::Loop()
{
    tls_looper = this;
    thread_id_ = std::this_thread::get_id();
    kit::LooperCore& core = *core_;
    kit::Attention& attention = core.port.AttentionWord();
    core.lock.Lock();
    BMessage message;
    for (;;) {
        if (attention.Any()) [[unlikely]] {
            if (quitting_)
                break;
            core.lock.LetWaitersIn();
            core.port.TakeInRemote();
            if (attention.Paced()) {
                kit::Port::Clock::time_point wake;
                if (core.port.NextPaced(message, &wake)) {
                    DispatchMessage(&message, this);
                } else {
                    const int depth = core.lock.ReleaseAll();
                    core.port.Wait(wake);
                    core.lock.Reacquire(depth);
                }
                continue;
            }
        }
        if (!core.port.NextOfRing(message)) {
            if (!core.port.Empty())
                continue;
            const int depth = core.lock.ReleaseAll();
            core.port.Wait();
            core.lock.Reacquire(depth);
            continue;
        }
        DispatchMessage(&message, this);
    }
    core.port.Close();
    tls_looper = nullptr;
}
