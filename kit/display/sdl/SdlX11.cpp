/*
 * Talks to the X server directly where SDL's interface does not reach, through the libX11 already
 * loaded in the process. The library is looked up without loading it, so when it is absent the
 * functions here do nothing or report failure. Those that act on a window first ask SDL for its X
 * display and window id, and leave windows of other drivers alone. The two error handlers end the
 * program, one by requesting an exit, the other at once. The last two functions turn raw X events
 * carried by SDL messages into the kit's own records.
 */
#include "SdlX11.h"

#include "SdlLibrary.h"

#include <DisplayContract.h>
#include <ProcessUtilities.h>

#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kit {

namespace {

std::atomic<bool> failed{false};

int OnError(::Display*, XErrorEvent* error)
{
    // The exchange returns the old value, so only the first refused request prints and asks for
    // the exit; errors that follow are silent.
    if (!failed.exchange(true)) {
        std::fprintf(stderr, "curves: the X server refused a request (error %d, request %d.%d); the window is gone\n",
                     int(error->error_code), int(error->request_code), int(error->minor_code));
        std::fflush(stderr);
        RequestExit(1);
    }
    // Xlib ignores this value. Returning keeps the process running until the requested exit, where
    // Xlib's default handler would end it here.
    return 0;
}

int OnIoError(::Display*)
{
    std::fprintf(stderr, "curves: lost the connection to the X server\n");
    std::fflush(stderr);
    // Xlib ends the process itself if this handler returns. _Exit skips destructors and atexit
    // handlers, which might use the dead connection.
    std::_Exit(1);
}

// The few Xlib calls the display makes itself, from the Xlib SDL loaded.
struct Xlib {
    decltype(&XGetWMNormalHints) get_normal_hints = nullptr;
    decltype(&XSetWMNormalHints) set_normal_hints = nullptr;
    decltype(&XChangeWindowAttributes) change_attributes = nullptr;
    decltype(&XFlush) flush = nullptr;
};

const Xlib& TheXlib()
{
    // Looked up once, on the first call, and kept even when empty, so that call has to come after
    // SDL has loaded libX11.
    static const Xlib xlib = [] {
        Xlib x;
        void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            return x;
        x.get_normal_hints = reinterpret_cast<decltype(x.get_normal_hints)>(dlsym(library, "XGetWMNormalHints"));
        x.set_normal_hints = reinterpret_cast<decltype(x.set_normal_hints)>(dlsym(library, "XSetWMNormalHints"));
        x.change_attributes = reinterpret_cast<decltype(x.change_attributes)>(
            dlsym(library, "XChangeWindowAttributes"));
        x.flush = reinterpret_cast<decltype(x.flush)>(dlsym(library, "XFlush"));
        // Drops only this reference; SDL keeps the library loaded.
        dlclose(library);
        return x;
    }();
    return xlib;
}

bool X11Of(SDL_Window* window, ::Display** display, ::Window* x_window)
{
    SDL_SysWMinfo info;
    // SDL checks the version the caller was built with and fails the query without it.
    SDL_VERSION(&info.version);
    if (!Sdl().SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *x_window = info.info.x11.window;
    return true;
}

}  // namespace

bool X11Failed() { return failed.load(); }

void CatchX11Errors()
{
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr)
        return;
    using SetError = XErrorHandler (*)(XErrorHandler);
    using SetIoError = XIOErrorHandler (*)(XIOErrorHandler);
    if (auto set = reinterpret_cast<SetError>(dlsym(xlib, "XSetErrorHandler")))
        set(OnError);
    if (auto set = reinterpret_cast<SetIoError>(dlsym(xlib, "XSetIOErrorHandler")))
        set(OnIoError);
    dlclose(xlib);
}

unsigned long X11WindowOf(SDL_Window* window)
{
    ::Display* display;
    ::Window x_window;
    return X11Of(window, &display, &x_window) ? x_window : 0;
}

int X11ConnectionOf(SDL_Window* window)
{
    ::Display* display;
    ::Window x_window;
    return X11Of(window, &display, &x_window) ? ConnectionNumber(display) : -1;
}

void PlaceContentAt(SDL_Window* window, int x, int y)
{
    const Xlib& xlib = TheXlib();
    ::Display* display;
    ::Window x_window;
    if (!xlib.get_normal_hints || !xlib.set_normal_hints || !X11Of(window, &display, &x_window))
        return;
    XSizeHints hints{};
    long supplied = 0;
    // Read first because setting replaces the whole property: size limits already there would
    // otherwise be lost.
    xlib.get_normal_hints(display, x_window, &hints, &supplied);
    hints.flags |= PPosition | PWinGravity;
    hints.x = x;
    hints.y = y;
    // With static gravity x and y place the content itself, not the corner of the window manager's
    // frame.
    hints.win_gravity = StaticGravity;
    xlib.set_normal_hints(display, x_window, &hints);
    if (xlib.flush)
        xlib.flush(display);
}

void KeepContentOnResize(SDL_Window* window)
{
    const Xlib& xlib = TheXlib();
    ::Display* display;
    ::Window x_window;
    if (!xlib.change_attributes || !X11Of(window, &display, &x_window))
        return;
    XSetWindowAttributes attributes{};
    // By default the server may discard a window's pixels on a resize; this keeps them anchored at
    // the top left.
    attributes.bit_gravity = NorthWestGravity;
    xlib.change_attributes(display, x_window, CWBitGravity, &attributes);
    if (xlib.flush)
        xlib.flush(display);
}

bool ExposureOf(const SDL_SysWMmsg& message, Exposure* exposure)
{
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != Expose)
        return false;
    const XExposeEvent& e = message.msg.x11.event.xexpose;
    exposure->window = e.window;
    exposure->rect = SDL_Rect{e.x, e.y, e.width, e.height};
    // The count says how many Expose events still follow: a series of three arrives as 2, 1, 0.
    exposure->last = e.count == 0;
    return true;
}

bool X11KeysOf(const SDL_SysWMmsg& message, X11Keys* keys)
{
    if (message.subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& event = message.msg.x11.event;
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        keys->kind = event.type == KeyPress ? X11Keys::Kind::kPress : X11Keys::Kind::kRelease;
        keys->window = event.xkey.window;
        keys->code = event.xkey.keycode & 0xff;
        return true;
    case KeymapNotify:
        // Byte n holds the keys 8n to 8n + 7; the first byte, of codes no
        // key has, is left out of the event.
        keys->kind = X11Keys::Kind::kDownAtFocus;
        keys->down.reset();
        // Key code 38, for example, is bit 6 of byte 4.
        for (unsigned code = 8; code < 256; ++code)
            if (event.xkeymap.key_vector[code / 8] & (1 << (code % 8)))
                keys->down.set(code);
        return true;
    default:
        return false;
    }
}

}  // namespace kit
