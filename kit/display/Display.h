// The one boundary between windows and a screen.
//
// A display turns native input into messages posted to a window's port and
// shows the window's canvas.  It never calls into program code: it sees a
// window only through its WindowCore, and takes the window's lock to read
// the canvas.  Exactly one display is open per process; the kit opens it
// when the first window is shown.
#pragma once

#include <memory>
#include <string>

namespace kit {

struct WindowCore;

class Display {
public:
    virtual ~Display() = default;

    // A window is being shown.  Called in the thread that shows it, before the
    // window's thread starts.
    virtual void Attach(std::shared_ptr<WindowCore> window) = 0;
    // A window is going away.  Called in the window's thread, with the window
    // unlocked, before the window is deleted.
    virtual void Detach(WindowCore* window) = 0;
    // Stops every thread of the display and waits for them.  Called once, in
    // the application's thread, when the application quits.
    virtual void Stop() = 0;
};

// The backends.  Each returns null and says why in `error` when it cannot
// open.
std::unique_ptr<Display> OpenHeadlessDisplay(std::string* error);
std::unique_ptr<Display> OpenSdlDisplay(std::string* error);

}  // namespace kit
