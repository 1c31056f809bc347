// A looper: a thread that takes messages from its queue, one at a time, and
// hands each to a handler with the looper locked.
//
// The queue holds at most kQueueCapacity messages posted by programs; posts
// beyond that are refused with B_WOULD_BLOCK.  Messages the kit sends itself
// (input, resizes, updates, quit requests from the display) are never
// refused.  Messages are handled in the order they were posted, whichever
// thread posted them.
#pragma once

#include "Handler.h"
#include "SupportDefs.h"

#include <atomic>
#include <memory>
#include <thread>

class BMessage;

namespace kit {
struct InputEvent;
struct LooperShared;
class Port;
}  // namespace kit

class CURVES_API BLooper : public BHandler {
public:
    static constexpr uint32 kQueueCapacity = 4096;

    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;

    // Queues a message with that code and no data.  Never blocks.
    status_t PostMessage(uint32 what);
    // Queues a copy of the message.  Never blocks.
    status_t PostMessage(const BMessage* message);

    // Starts the looper's thread.  A looper is not running before this.
    virtual std::thread::id Run();
    // Called from the looper's thread: the loop ends after the current
    // message and the looper is deleted.  From another thread: the looper is
    // made to do so at its next message, without being asked.
    virtual void Quit();
    virtual bool QuitRequested();

    // The lock the looper's thread holds while it handles a message.  Other
    // threads may take it between two messages; it is recursive.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // The thread that runs the loop, once it runs.
    std::thread::id Thread() const { return thread_id_.load(); }

    virtual void DispatchMessage(BMessage* message, BHandler* target);

    // The looper whose loop runs on the calling thread, or null.
    static BLooper* LooperForThisThread();

protected:
    BLooper(const char* name, std::shared_ptr<kit::LooperShared> shared);

    // Runs the loop on the calling thread until the looper quits.
    void Loop();

    // What the looper's thread shares with other threads.
    kit::LooperShared& Shared() const { return *shared_; }
    const std::shared_ptr<kit::LooperShared>& SharedPointer() const { return shared_; }

private:
    void EndLoop();
    [[gnu::noinline]] bool NextToDispatch(BMessage& message);
    bool NextMessage(BMessage& message);
    // What a display reported, with the message of its code that the
    // looper dispatches for it.
    virtual void DispatchInput(const kit::InputEvent& event, BMessage* message);
    [[gnu::noinline]] bool CountFrames(BMessage& message);

    std::shared_ptr<kit::LooperShared> shared_;
    kit::Port* port_;  // in *shared_, for the posts of every step
    std::atomic<std::thread::id> thread_id_{};
    bool quitting_ = false;
};
