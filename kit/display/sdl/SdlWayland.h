// What the SDL display asks of Wayland beyond what SDL offers: libwayland,
// loaded before SDL opens its Wayland driver, keeps its own messages from
// stderr, and the last of them becomes part of the kit's one line when the
// driver cannot start.  The kit does not link libwayland; nothing happens
// when it is not there.
#pragma once

#include <string>

namespace kit {

void QuietWayland();
std::string LastWaylandMessage();

}  // namespace kit
