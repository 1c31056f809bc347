// The window's icon: the running program's own, as the desktop installs it.
#pragma once

#include <SDL.h>

#include <string>

namespace kit {

// The running program's name: the file name of its executable, which also
// names its icon, its desktop entry and its window's class.  Empty when the
// executable cannot be found.  Any thread.
std::string ProgramName();

// The 64 x 64 icon of the running executable, found where the build and the
// installation put it beside the program,
// <folder of the executable>/../share/icons/hicolor/64x64/apps/<name>.png,
// or null when there is none.  The display thread; the caller frees it.
SDL_Surface* LoadProgramIcon();

}  // namespace kit
