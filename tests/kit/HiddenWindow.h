// A window that is never shown, so it runs no thread, whose framebuffer and
// recorder a white-box test can reach.
#pragma once

#include "ThreadShared.h"

#include <Window.h>

namespace curves::test {

class HiddenWindow : public BWindow {
public:
    explicit HiddenWindow(BRect frame) : BWindow(frame, "hidden", B_TITLED_WINDOW, 0) {}
    kit::WindowShared& Internals() { return static_cast<kit::WindowShared&>(Shared()); }
};

}  // namespace curves::test
