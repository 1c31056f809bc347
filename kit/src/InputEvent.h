// A display's input as a window's queue carries it: what the person did,
// when the display reported it, and the code of the message the window
// dispatches for it.
#pragma once

#include <DisplayContract.h>

#include <SupportDefs.h>

#include <chrono>

namespace kit {

struct InputEvent {
    using Clock = std::chrono::steady_clock;

    uint32 what;  // B_MOUSE_DOWN, ... (AppDefs.h)
    Input input;
    Clock::time_point when;
};

}  // namespace kit
