#include "SdlX11.h"

#include "../../src/DisplayContract.h"

// Only for the types of the handlers: Xlib itself is the one SDL has
// loaded, found at run time, so the kit does not link it.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kit {

namespace {

std::atomic<bool> failed{false};

int OnError(::Display*, XErrorEvent* error)
{
    if (!failed.exchange(true)) {
        std::fprintf(stderr, "curves: the X server refused a request (error %d, request %d.%d); the window is gone\n",
                     int(error->error_code), int(error->request_code), int(error->minor_code));
        std::fflush(stderr);
        RequestExit(1);
    }
    return 0;
}

int OnIoError(::Display*)
{
    std::fprintf(stderr, "curves: lost the connection to the X server\n");
    std::fflush(stderr);
    std::_Exit(1);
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
    // Drops only this reference; SDL keeps the library loaded.
    dlclose(xlib);
}

}  // namespace kit
