// One window of the SDL display: the native window and the surface it is
// shown through.  The kit draws every pixel itself, so there is no renderer
// and no GL context: the canvas is copied into the window's surface, scaled
// by whole factors, and the surface is shown.
//
// Every member function runs in the display thread; nothing here is touched
// by any other thread.  The window's own thread only ever sees the messages
// posted for it and its canvas, read under its lock.
#pragma once

#include <DisplayContract.h>

#include "SdlWayland.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class SdlWindow {
public:
    // What the display reads from the window when it is shown.
    struct Placement {
        std::string title;
        Area frame;     // the content area on the screen
        int width = 1;  // the canvas, in pixels
        int height = 1;
        bool resizable = true;
    };

    // Creates the native window, hidden, sizes it to the canvas times the
    // scale, asks the window manager to put its content at the frame, and
    // shows it.  `forced_scale` is CURVES_SCALE, or 0 to choose the scale
    // from the screen; `icon` may be null.  Null with a reason when SDL
    // cannot.
    static std::unique_ptr<SdlWindow> Open(const DisplayedWindow& window, const Placement& placement, int forced_scale,
                                           SDL_Surface* icon, std::string* error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    uint32_t Id() const { return id_; }
    SDL_Window* Native() const { return native_; }
    unsigned long X11Window() const { return x11_window_; }
    const DisplayedWindow& Window() const { return window_; }
    int Scale() const { return scale_; }

    // Window units (what SDL reports mouse positions in) to view
    // coordinates: the canvas pixel under the pointer.
    Point ToView(int x, int y) const;

    // The content became `width` x `height` window units: the resize for
    // the window's thread.
    Input SizeChanged(int width, int height);
    // The X server reports `rect` (window units) exposed: it is shown again
    // from the surface at once, and at the end of a series `updates` gets
    // the exposures for the window's thread, one per rectangle, in canvas
    // pixels.  The first series, the window's first map, erases nothing.
    void Exposed(const SDL_Rect& rect, bool last, std::vector<Input>* updates);
    // The native window needs its content again, none of it lost.
    void ShowAgain() { to_show_.push_back({0, 0, 1 << 16, 1 << 16}); }

    using Clock = std::chrono::steady_clock;

    // Whether there is something to show: a changed canvas, a new surface,
    // or exposed parts of the window.
    bool NeedsPresent() const { return repaint_ || !to_show_.empty() || window_.Changed(); }
    // Copies the canvas into the surface if it changed (all of the surface
    // when it is new) and shows what needs showing.
    void Present();
    // The earliest the next present may come, so that copying the canvas
    // holds the window's thread up for at most kHeldShare of its time.
    Clock::time_point NotBefore() const { return not_before_; }

    // A slice of the canvas copied with the window locked: about a
    // megabyte, a fraction of a millisecond.
    static constexpr int32_t kSlicePixels = 1 << 18;
    static constexpr double kHeldShare = 0.05;

private:
    SdlWindow(const DisplayedWindow& window, int scale);
    // Copies rows `first` to `last` of a canvas into the surface, each
    // pixel a square of scale x scale units; what the canvas does not cover
    // is white, as a new view.
    void Paint(SDL_Surface* surface, const uint32_t* pixels, int32_t width, int32_t height, int32_t first,
               int32_t last);

    DisplayedWindow window_;
    SDL_Window* native_ = nullptr;
    uint32_t id_ = 0;
    unsigned long x11_window_ = 0;
    int scale_ = 1;  // window units per canvas pixel

    // On Wayland, the buffers the window is shown through, in place of a
    // surface from SDL (declared after native_, so destroyed before it).
    std::unique_ptr<WaylandBuffers> wayland_;
    SDL_Surface* surface_ = nullptr;  // the window's, as last painted
    int surface_width_ = 0;
    int surface_height_ = 0;
    bool repaint_ = true;  // the surface needs all of the canvas
    Clock::time_point not_before_{};
    std::vector<SDL_Rect> to_show_;  // exposed rectangles to show again
    bool first_series_ = true;       // the exposures of the first map
    std::vector<SDL_Rect> series_;   // the rectangles of the series so far
};

}  // namespace kit
