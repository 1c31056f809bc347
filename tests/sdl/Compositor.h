// A private Wayland compositor for a test: sway on its headless backend,
// with wayvnc beside it for a pointer and a keyboard, or weston on its
// headless backend, which has no seat at all, or weston in a window of an
// X server, which draws no decorations for its clients.  Each runs in a runtime
// folder of its own, as an unprivileged user when the test runs as root
// (sway refuses to run as root).
#pragma once

#include "Process.h"
#include "ScratchDir.h"
#include "XServer.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace curves::test {

// A window as sway shows it.
struct View {
    std::string title;
    std::string app_id;
    Geometry content;  // on the screen, in pixels
};

class Compositor {
public:
    enum class Kind {
        kSway,       // sway 1.7, headless, with wayvnc's virtual pointer and keyboard
        kWeston,     // weston 10, headless: no seat
        kWestonOnX,  // weston 10 in a window of an X server, whose input it takes
    };

    Compositor() = default;
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Why no compositor can run here, or empty: as root, when the
    // unprivileged user cannot be taken on (a container without the right
    // to change users).
    static std::string CannotRun();
    // The programs `kind` needs that are not installed, or empty.
    static std::string Missing(Kind kind);

    // Starts the compositor (and wayvnc, for sway) and waits until it takes
    // clients and, for sway, has a pointer and a keyboard; sway's output has
    // `scale` pixels a unit.  False with a reason when it cannot.
    bool Start(Kind kind, std::string* error, const std::string& x_display = "", int scale = 1);
    // What a program needs to find the compositor: WAYLAND_DISPLAY and
    // XDG_RUNTIME_DIR, and no DISPLAY.
    Env ClientEnv() const;
    pid_t Pid() { return compositor_.Pid(); }
    // The compositor is killed, as a crash would end it.
    void Kill();

    // sway only.
    // The first view whose app id is `app_id`, once sway shows it.
    std::optional<View> WaitForView(const std::string& app_id, std::chrono::milliseconds timeout);
    // A sway command (swaymsg): false with sway's answer in `error`.
    bool Command(const std::string& command, std::string* error);
    // The pointer to (x, y) of the screen, in pixels; a button pressed or
    // released (1: the left one).
    bool MovePointer(double x, double y);
    bool Button(int button, bool down);
    // What the screen shows of (x, y, width, height), by grim.
    std::optional<Image> Capture(const Geometry& area, std::string* error);
    // Keys typed as a VNC client types them (RFB, RFC 6143): each is an X
    // keysym, pressed in order and then released in the opposite order.
    bool TypeKeys(const std::vector<uint32_t>& keysyms, std::string* error);

private:
    bool WaitForFile(const std::string& prefix, std::chrono::milliseconds timeout, std::string* name);
    Launch Unprivileged(std::vector<std::string> argv) const;
    Exit RunClient(std::vector<std::string> argv) const;

    std::optional<ScratchDir> runtime_;
    Process compositor_;
    Process vnc_;
    std::string socket_;  // the Wayland display's name
    std::string ipc_;     // sway's IPC socket
    int rfb_ = -1;        // the VNC connection, once keys were typed
};

}  // namespace curves::test
