// The parts of a looper and of a window that other threads share with it.
//
// A looper owns its core through a shared pointer, and so does the display
// for each window it shows, so a display thread can still post to or wait on
// a window that has just been deleted: the port is closed by then and
// refuses the post.
#pragma once

#include "Canvas.h"
#include "LooperLock.h"
#include "Port.h"
#include "Recorder.h"

#include <Rect.h>

#include <atomic>
#include <memory>
#include <string>

class BWindow;

namespace kit {

// Sent by the kit to make a looper quit without asking it.
inline constexpr uint32 kForceQuit = '_KQT';

struct LooperCore {
    explicit LooperCore(uint32 capacity) : port(capacity), lock(port.AttentionWord()) {}
    virtual ~LooperCore() = default;

    Port port;
    LooperLock lock;
    // Any program may post the code kForceQuit; only when the kit has set
    // this first does the message end the loop.  Otherwise it is a message
    // like any other.
    std::atomic<bool> quit_forced{false};
};

// Makes the looper quit at its next message, without asking it.  The port's
// lock orders the flag before the message.
inline void ForceQuit(LooperCore& core)
{
    core.quit_forced.store(true, std::memory_order_relaxed);
    core.port.Post(kForceQuit, Sender::kSystem);
}

struct WindowCore : LooperCore {
    WindowCore(uint32 capacity, int32_t width, int32_t height, std::string window_title, BRect window_frame)
        : LooperCore(capacity), canvas(width, height, 0xffffffff), title(std::move(window_title)),
          frame(window_frame)
    {
    }

    // Guarded by `lock`.
    Canvas canvas;
    std::unique_ptr<Recorder> recorder;  // null while nothing is recorded
    BWindow* window = nullptr;           // null once the window is gone
    std::string title;
    BRect frame;  // on the screen

    // Set by every drawing call; the display clears it when it presents.
    std::atomic<bool> dirty{true};
};

}  // namespace kit
