#include <Looper.h>

#include "Kit.h"
#include "ThreadShared.h"

#include <AppDefs.h>
#include <Message.h>

namespace {

// The looper whose loop runs on this thread.  Posts from there go straight
// into the looper's own ring.
thread_local BLooper* tls_looper = nullptr;

}  // namespace

BLooper::BLooper(const char* name) : BLooper(name, std::make_shared<kit::LooperShared>(kQueueCapacity)) {}

BLooper::BLooper(const char* name, std::shared_ptr<kit::LooperShared> shared)
    : BHandler(name), shared_(std::move(shared)), port_(&shared_->port)
{
    looper_ = this;
}

BLooper::~BLooper() = default;

BLooper* BLooper::LooperForThisThread() { return tls_looper; }

status_t BLooper::PostMessage(uint32 what)
{
    if (tls_looper == this)
        return port_->PostLocal(what, kit::Sender::kProgram);
    return port_->Post(what, kit::Sender::kProgram);
}

status_t BLooper::PostMessage(const BMessage* message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    if (tls_looper == this)
        return port_->PostLocal(*message, kit::Sender::kProgram);
    return port_->Post(*message, kit::Sender::kProgram);
}

std::thread::id BLooper::Run()
{
    // A copy: the looper may have quit and deleted itself by the time the
    // thread is adopted.
    const std::shared_ptr<kit::LooperShared> shared = shared_;
    std::thread thread([this] {
        Loop();
        shared_->lock.Unlock();
        delete this;
    });
    const std::thread::id id = thread.get_id();
    kit::AdoptThread(std::move(thread), shared);
    return id;
}

void BLooper::Quit()
{
    if (tls_looper == this)
        EndLoop();
    else
        kit::ForceQuit(*shared_);
}

bool BLooper::QuitRequested() { return true; }

bool BLooper::Lock()
{
    shared_->lock.Lock();
    return true;
}

void BLooper::Unlock() { shared_->lock.Unlock(); }

bool BLooper::IsLocked() const { return shared_->lock.IsLockedByMe(); }

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
    switch (message->what) {
    case B_QUIT_REQUESTED:
        if (QuitRequested())
            Quit();
        break;
    case kit::kForceQuit:
        if (shared_->quit_forced.load(std::memory_order_relaxed)) {
            EndLoop();
            break;
        }
        target->MessageReceived(message);
        break;
    default:
        target->MessageReceived(message);
    }
}

// Only a window gets input.
void BLooper::DispatchInput(const kit::InputEvent&, BMessage*) {}

// The looper's thread: the loop ends after the current message.
void BLooper::EndLoop()
{
    quitting_ = true;
    shared_->port.AttentionWord().RaiseQuit();
}

// The loop keeps the lock while there is work, lets other threads have it
// between two messages when they ask, and gives it up only to sleep.  All
// four things that call for more than taking the next message (the loop
// ending, a thread waiting for the lock, posts from other threads, a pace
// to keep) raise the attention word, so a busy loop tests one word per
// message, then takes the port's front message, an animation's next step,
// the first step of Port::Next(); everything else is NextToDispatch().  It
// returns with the lock held and the port closed.
void BLooper::Loop()
{
    tls_looper = this;
    thread_id_ = std::this_thread::get_id();
    kit::Port& port = *port_;
    const kit::Attention& attention = port.AttentionWord();
    shared_->lock.Lock();
    BMessage message;
    for (;;) {
        if (attention.Any() || !port.TakeFront(message)) [[unlikely]] {
            if (!NextToDispatch(message))
                break;
        }
        DispatchMessage(&message, this);
    }
    port.Close();
    tls_looper = nullptr;
}

// Loop() while a display takes frames, from a message taken: each program
// message handled counts, and after each `every` of them the display gets
// a frame, before the next message is taken.  The frames end in
// NextMessage(), when the looper has nothing left to do, or by another
// thread, which can only happen there too, as it needs the lock.  Returns
// with the next message taken once they have ended, or false once the loop
// ends.
bool BLooper::CountFrames(BMessage& message)
{
    kit::LooperShared& shared = *shared_;
    kit::Port& port = *port_;
    const kit::Attention& attention = port.AttentionWord();
    bool program = port.TookProgram();
    do {
        DispatchMessage(&message, this);
        if (program && --shared.frames.left == 0) [[unlikely]] {
            shared.frames.left = shared.frames.every;
            shared.frames.framed = true;
            shared.TakeFrame(false);
        }
        if (!attention.Any() && port.TakeFront(message)) {
            program = true;
        } else {
            if (!NextMessage(message))
                return false;
            program = port.TookProgram();
        }
    } while (shared.frames.on);
    return true;
}

// The loop's long way, kept out of it so that its one test a message stays
// the only one: the next message, and while a display takes frames, the
// messages CountFrames() dispatches as it counts for them.  False once the
// loop ends.
bool BLooper::NextToDispatch(BMessage& message)
{
    return NextMessage(message) && (!shared_->frames.on || CountFrames(message));
}

// The next message, the long way: first what the looper itself has to do
// between two messages, then the port's next message, or a sleep until
// there is one.  False once the loop ends.  Input is dispatched on the way.
bool BLooper::NextMessage(BMessage& message)
{
    kit::LooperShared& shared = *shared_;
    kit::Port& port = shared.port;
    kit::Attention& attention = port.AttentionWord();
    kit::Port::Clock::time_point wake;
    for (;;) {
        const bool called = attention.Any();
        if (called) {
            if (quitting_)
                return false;
            shared.lock.LetWaitersIn();
        }
        switch (port.Next(message, &wake, called)) {
        case kit::Port::Taken::kMessage:
            return true;
        case kit::Port::Taken::kInput: {
            // A display's input is handled here and now, while the port
            // still holds what the display reported.
            const kit::InputEvent input = port.TakenInput();
            DispatchInput(input, &message);
            continue;
        }
        case kit::Port::Taken::kNothing:
            break;
        }
        // Nothing to do after a program message: the frames a display
        // takes end here.  (Input alone, such as the press of a press and
        // release, does not end them.)
        if (shared.frames.on && shared.frames.Counted() && port.NothingLeft()) [[unlikely]]
            shared.TakeFrame(true);
        const int depth = shared.lock.ReleaseAll();
        port.Wait(wake);
        shared.lock.Reacquire(depth);
    }
}
