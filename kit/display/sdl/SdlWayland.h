// What the SDL display asks of Wayland beyond what SDL offers.  The kit
// does not link libwayland: it finds the few functions it calls in the
// libwayland-client that SDL loads, and nothing here happens without it.
//
// - libwayland's own messages are kept from stderr, and the last of them
//   becomes part of the kit's one line when the driver cannot start.
// - A compositor without a seat is told before SDL's video starts: SDL 2.26
//   crashes in its start-up there.
// - A window's pixels go to the compositor in shared memory (wl_shm), as
//   they go to the X server in SDL's shared-memory image.  SDL 2.26 has no
//   framebuffer of its own on Wayland and would present through an EGL
//   renderer, which on a machine without a GPU is Mesa's software
//   rasteriser: a thread per core and some 90 MiB for a window of 151 x 151
//   pixels.
// - A connection the compositor closed is told, so that the program ends
//   instead of waiting for a compositor that is gone.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_surface;
struct wl_event_queue;
struct wl_proxy;
struct wl_buffer;

namespace kit {

void QuietWayland();
std::string LastWaylandMessage();

// Whether the compositor that WAYLAND_DISPLAY names offers a seat (input).
// False with the reason when it has none; true when it cannot tell (no
// libwayland, no compositor there), and SDL says why it cannot start.
bool WaylandHasSeat(std::string* reason);

// The Wayland connection of SDL's windows, or null on another driver.
wl_display* WaylandDisplayOf(SDL_Window* window);
// The connection's file descriptor, to wait on; its requests sent first.
int WaylandPrepareToWait(wl_display* display);
// Whether the connection failed: the compositor went away, or refused a
// request.
bool WaylandFailed(wl_display* display);

// The pixels of one window on Wayland: buffers in shared memory that the
// compositor reads, each painted whole before it is shown.  The display
// thread only; destroyed before the SDL window it shows into.
class WaylandBuffers {
public:
    // Null when the window is not on Wayland or the compositor offers no
    // shared memory.
    static std::unique_ptr<WaylandBuffers> For(SDL_Window* window);
    ~WaylandBuffers();
    WaylandBuffers(const WaylandBuffers&) = delete;
    WaylandBuffers& operator=(const WaylandBuffers&) = delete;

    // A surface of width x height pixels (0x00RRGGBB) to paint, from a
    // buffer the compositor does not hold; null when it holds them all
    // (the next present tries again) or there is no memory for another.
    SDL_Surface* Next(int width, int height);
    // Gives the surface Next() returned to the compositor, all of it
    // changed.
    void Show();

private:
    struct Buffer;
    WaylandBuffers(wl_display* display, wl_surface* surface);
    static void Released(void* data, wl_buffer* buffer);

    wl_display* display_;
    wl_surface* surface_;
    wl_event_queue* queue_ = nullptr;  // the replies to this window's requests
    wl_proxy* shm_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    Buffer* next_ = nullptr;  // painted, to be shown
};

}  // namespace kit
