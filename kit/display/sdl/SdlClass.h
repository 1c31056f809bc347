// The class of the program's windows, by which a desktop matches a window to
// the program's entry in its menu (StartupWMClass) and to its icon.
#pragma once

namespace kit {

// Names the class of every window the display will open after the program:
// WM_CLASS on X11 (instance and class both) and the app id on Wayland are
// ProgramName(), whatever the program's environment said before.  SDL 2.26
// reads both from the environment when its video starts, so this sets
// SDL_VIDEO_X11_WMCLASS and SDL_VIDEO_WAYLAND_WMCLASS; call it before the
// display thread starts, while no thread of the kit reads the environment.
void NameWindowClass();

}  // namespace kit
