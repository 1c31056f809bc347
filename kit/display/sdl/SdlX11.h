// What the SDL display does about X11 errors.
//
// Xlib reports a failed request, or a lost connection, by printing several
// lines and calling exit() from inside whatever SDL call met it, in the
// display thread, while every other thread of the kit still runs.  With
// these handlers a failed request (a window destroyed behind SDL's back, say)
// ends the program the kit's way: one line on stderr and exit status 1,
// after the threads have stopped.  SDL_Quit puts Xlib's own handler back
// before it closes its connections, and closing them flushes requests that
// fail again, so once a request has failed the display leaves SDL as it is
// and lets the process end take the connections down.  A lost connection cannot be survived, as
// Xlib ends the process when the handler returns; that one line is printed
// and the process ends at once.
#pragma once

namespace kit {

// The display thread, after SDL has opened its X11 driver.  Does nothing
// when Xlib is not loaded.
void CatchX11Errors();

// True once the X server has refused a request.
bool X11Failed();

}  // namespace kit
