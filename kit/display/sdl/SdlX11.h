// What the SDL display asks of X11 beyond what SDL offers.
//
// Xlib reports a failed request, or a lost connection, by printing several
// lines and calling exit() from inside whatever SDL call met it, in the
// display thread, while every other thread of the kit still runs.  With
// the handlers of CatchX11Errors() a failed request (a window destroyed
// behind SDL's back, say) ends the program the kit's way: one line on
// stderr and exit status 1, after the threads have stopped.  SDL_Quit puts
// Xlib's own handler back before it closes its connections, and closing them
// flushes requests that fail again, so once a request has failed the display
// leaves SDL as it is and lets the process end take the connections down.
// A lost connection cannot be survived, as Xlib ends the process when the
// handler returns; that one line is printed and the process ends at once.
//
// Xlib is the one SDL has loaded, found at run time, so the kit does not
// link it.  Every function here does nothing when it is not loaded or the
// window is not an X11 one.
#pragma once

#include <SDL.h>

#include <bitset>
#include <cstdint>

namespace kit {

// The display thread, after SDL has opened its X11 driver.
void CatchX11Errors();

// True once the X server has refused a request.
bool X11Failed();

// The X11 window behind an SDL window, or 0.
unsigned long X11WindowOf(SDL_Window* window);
// The descriptor of the connection to the X server that an SDL window is
// on, or -1.
int X11ConnectionOf(SDL_Window* window);

// A hidden window's content stays where it is asked to be: the window
// manager places the client area itself, not the frame, at (x, y)
// (WM_NORMAL_HINTS with PPosition and StaticGravity).
void PlaceContentAt(SDL_Window* window, int x, int y);

// The X server keeps a window's pixels when the window is resized and
// exposes only what is new (NorthWest bit gravity).
void KeepContentOnResize(SDL_Window* window);

// An exposure that an X11 event reports: the X window, the rectangle in
// window units, and whether it is the last of its series.
struct Exposure {
    unsigned long window = 0;
    SDL_Rect rect{0, 0, 0, 0};
    bool last = true;
};
bool ExposureOf(const SDL_SysWMmsg& message, Exposure* exposure);

// What an X11 event says of the keyboard: a key pressed or released (its
// X key code, and the X window it went to: SDL takes a while to believe a
// change of focus, and gives the keys it meanwhile sees to no window), or
// the keys down as a window gained the focus, a bit for each key code.
struct X11Keys {
    enum class Kind { kPress, kRelease, kDownAtFocus };
    Kind kind = Kind::kPress;
    unsigned long window = 0;
    unsigned code = 0;
    std::bitset<256> down;
};
bool X11KeysOf(const SDL_SysWMmsg& message, X11Keys* keys);

}  // namespace kit
