// The real screen, through SDL2: one native window per window of the kit.
#pragma once

#include <memory>
#include <string>

namespace kit {

class Display;

// Opens SDL's video on X11 or Wayland.  Null with the reason when there is
// no screen or SDL cannot use it.
std::unique_ptr<Display> OpenSdlDisplay(std::string* error);

}  // namespace kit
