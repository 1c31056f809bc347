// The window's icon: the running program's own, as the desktop installs it.
#pragma once

#include <SDL.h>

namespace kit {

// The 64 x 64 icon of the running executable, found where the build and the
// installation put it beside the program,
// <folder of the executable>/../share/icons/hicolor/64x64/apps/<name>.png,
// or null when there is none.  The display thread; the caller frees it.
SDL_Surface* LoadProgramIcon();

}  // namespace kit
