// The state of a looper, and of a window, that its own thread shares with
// other threads.
//
// A looper owns its shared state through a shared pointer, and so does the
// display for each window it shows, so a display thread can still post to
// or wait on a window that has just been deleted: the port is closed by
// then and refuses the post.
#pragma once

#include "Canvas.h"
#include "DisplayContract.h"
#include "LooperLock.h"
#include "Pointer.h"
#include "Port.h"
#include "Recorder.h"

#include <Rect.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BWindow;

namespace kit {

// Sent by the kit to make a looper quit without asking it.
inline constexpr uint32 kForceQuit = '_KQT';

struct LooperShared {
    explicit LooperShared(uint32 capacity) : port(capacity), lock(port.AttentionWord()) {}
    virtual ~LooperShared() = default;

    Port port;
    LooperLock lock;
    // Any program may post the code kForceQuit; only when the kit has set
    // this first does the message end the loop.  Otherwise it is a message
    // like any other.
    std::atomic<bool> quit_forced{false};

    // While a display takes frames of a window (DisplayedWindow::
    // StartFrames), the looper's loop counts the program's messages it
    // handles, as a step counts them, and calls TakeFrame() after each
    // `every` of them; it ends the frames when it next has nothing to do,
    // once it has handled one of them since they began.  Guarded by
    // `lock`.
    struct FrameCount {
        bool on = false;
        bool framed = false;  // a frame has been taken by the count
        uint64_t every = 0;   // 0: no frames by the count
        uint64_t left = 0;    // messages until the next frame

        static uint64_t Start(uint64_t every) { return every == 0 ? UINT64_MAX : every; }
        // Whether a program message has been counted since the frames
        // began, told without a store per message.
        bool Counted() const { return framed || left != Start(every); }
    } frames;
    // With `lock` held: hands the frame to the display; the last one ends
    // the frames.  A looper that is not a window has none to give.
    virtual void TakeFrame(bool last)
    {
        if (last)
            frames = {};
    }
};

// Makes the looper quit at its next message, without asking it.  The port's
// lock orders the flag before the message.
inline void ForceQuit(LooperShared& shared)
{
    shared.quit_forced.store(true, std::memory_order_relaxed);
    shared.port.Post(kForceQuit, Sender::kSystem);
}

struct WindowShared : LooperShared {
    WindowShared(uint32 capacity, int32_t width, int32_t height, std::string window_title, BRect window_frame,
                 uint32 window_flags)
        : LooperShared(capacity), canvas(width, height, 0xffffffff), frame(window_frame),
          title(std::move(window_title)), flags(window_flags)
    {
    }

    // Guarded by `lock`.
    Canvas canvas;
    std::unique_ptr<Recorder> recorder;  // null while nothing is recorded
    BWindow* window = nullptr;           // null once the window is gone; the kit's own, never a display's
    BRect frame;                         // the content area on the screen
    Pointer pointer;                     // the window's thread only

    // Fixed from the start.
    const std::string title;
    const uint32 flags;

    // Set by every drawing call; cleared by the display when it reads the
    // canvas.
    std::atomic<bool> changed{true};
    // The display's, set under `lock` before the window's thread starts.
    std::function<void()> wake_display;

    // The display's, while it takes frames; guarded by `lock`.
    std::shared_ptr<FrameSink> frame_sink;
    void TakeFrame(bool last) override
    {
        // Taken from the member first, so that the sink may go with the
        // last frame.
        const std::shared_ptr<FrameSink> sink = last ? std::move(frame_sink) : frame_sink;
        if (last)
            frames = {};
        if (sink)
            sink->Frame(canvas.Pixels(), canvas.Width(), canvas.Height(), last);
    }

    // The window's thread, with the window locked, after a drawing call.
    // Only the first change since the display last read the canvas does
    // more than a load: it tells the display, which may be asleep, so that
    // a window that draws without a pause is shown while it draws.  The
    // store is sequentially consistent, as is the display's look at the
    // flag after it decides to sleep (Lookout, SdlDisplay.cpp), so one of the two
    // sees the other.
    void MarkChanged()
    {
        if (!changed.load(std::memory_order_relaxed)) [[unlikely]]
            FirstChange();
    }
    [[gnu::noinline]] void FirstChange()
    {
        changed.store(true, std::memory_order_seq_cst);
        if (wake_display)
            wake_display();
    }
};

}  // namespace kit
