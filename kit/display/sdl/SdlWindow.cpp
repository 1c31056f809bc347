#include "SdlWindow.h"

#include "SdlLibrary.h"
#include "SdlX11.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

namespace {

// The largest factor the display picks by itself from the screen's density.
constexpr int kMaxAutoScale = 4;

// The most pixels of a canvas along each side.
constexpr int kMaxCanvas = int(kMaxExtent) + 1;

constexpr uint32_t kWhite = 0xffffffff;

// A screen coordinate of the frame, in window units.
int ScreenCoordinate(float v, int scale)
{
    if (!std::isfinite(v))
        return SDL_WINDOWPOS_UNDEFINED;
    const double p = std::floor(double(v)) * scale;
    return int(std::clamp(p, -16384.0, 16384.0));
}

// The largest factor up to `scale` at which a width x height canvas fits
// the screen the window is on; 1 when even that does not fit.
int FittingScale(SDL_Window* window, int width, int height, int scale)
{
    SDL_Rect usable;
    const int screen = Sdl().SDL_GetWindowDisplayIndex(window);
    if (screen < 0 || Sdl().SDL_GetDisplayUsableBounds(screen, &usable) != 0)
        return scale;
    while (scale > 1 && (width * scale > usable.w || height * scale > usable.h))
        --scale;
    return scale;
}

// The factor for a screen whose density SDL reports: the nearest whole
// multiple of 96 dpi, halves going down, so 144 dpi stays 1 and 192 dpi is
// 2.  Platforms that scale windows themselves (more pixels than window
// units) need none of ours.
int AutoScale(SDL_Window* window, int width, int height)
{
    int ww = 0, wh = 0, pw = 0, ph = 0;
    Sdl().SDL_GetWindowSize(window, &ww, &wh);
    Sdl().SDL_GetWindowSizeInPixels(window, &pw, &ph);
    if (pw > ww)
        return 1;
    const int screen = Sdl().SDL_GetWindowDisplayIndex(window);
    float dpi = 0.0f;
    if (screen < 0 || Sdl().SDL_GetDisplayDPI(screen, &dpi, nullptr, nullptr) != 0 || !(dpi > 0.0f))
        return 1;
    const int scale = std::clamp(int(std::ceil(double(dpi) / 96.0 - 0.5)), 1, kMaxAutoScale);
    return FittingScale(window, width, height, scale);
}

// Whether the surface stores a pixel as 0x??RRGGBB, as the canvas does.
bool LikeTheCanvas(const SDL_PixelFormat* format)
{
    return format->BytesPerPixel == 4 && format->Rmask == 0x00ff0000 && format->Gmask == 0x0000ff00 &&
           format->Bmask == 0x000000ff;
}

}  // namespace

SdlWindow::SdlWindow(const DisplayedWindow& window, int scale) : window_(window), scale_(scale) {}

SdlWindow::~SdlWindow()
{
    wayland_.reset();
    if (native_)
        Sdl().SDL_DestroyWindow(native_);
}

std::unique_ptr<SdlWindow> SdlWindow::Open(const DisplayedWindow& window, const Placement& placement, int forced_scale,
                                           SDL_Surface* icon, std::string* error)
{
    const int width = placement.width;
    const int height = placement.height;
    const int first_scale = forced_scale > 0 ? forced_scale : 1;
    std::unique_ptr<SdlWindow> w(new SdlWindow(window, first_scale));

    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (placement.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    w->native_ = Sdl().SDL_CreateWindow(placement.title.c_str(), ScreenCoordinate(placement.frame.left, first_scale),
                                        ScreenCoordinate(placement.frame.top, first_scale), width * first_scale,
                                        height * first_scale, flags);
    if (w->native_ == nullptr) {
        *error = std::string("cannot create a window: ") + Sdl().SDL_GetError();
        return nullptr;
    }
    const int scale = forced_scale > 0 ? FittingScale(w->native_, width, height, forced_scale)
                                       : AutoScale(w->native_, width, height);
    if (scale != first_scale) {
        w->scale_ = scale;
        Sdl().SDL_SetWindowSize(w->native_, width * scale, height * scale);
        Sdl().SDL_SetWindowPosition(w->native_, ScreenCoordinate(placement.frame.left, scale),
                                    ScreenCoordinate(placement.frame.top, scale));
    }
    // A canvas holds at most kMaxCanvas pixels along each side; a window
    // manager that keeps to the hints makes the window no larger.
    Sdl().SDL_SetWindowMaximumSize(w->native_, kMaxCanvas * w->scale_, kMaxCanvas * w->scale_);
    if (icon)
        Sdl().SDL_SetWindowIcon(w->native_, icon);
    PlaceContentAt(w->native_, ScreenCoordinate(placement.frame.left, w->scale_),
                   ScreenCoordinate(placement.frame.top, w->scale_));
    KeepContentOnResize(w->native_);
    w->id_ = Sdl().SDL_GetWindowID(w->native_);
    w->x11_window_ = X11WindowOf(w->native_);
    Sdl().SDL_ShowWindow(w->native_);
    // Shown once the first buffer arrives.
    w->wayland_ = WaylandBuffers::For(w->native_);
    return w;
}

Point SdlWindow::ToView(int x, int y) const
{
    // Floor, not truncation: a pointer dragged out past the left edge is at
    // a negative pixel.
    return {float(std::floor(double(x) / scale_)), float(std::floor(double(y) / scale_))};
}

Input SdlWindow::SizeChanged(int width, int height)
{
    repaint_ = true;
    // What a window manager that keeps to the size hints would do, for one
    // that does not or when there is none: a window no larger than the
    // largest canvas, whose surface SDL can still hold.
    const int most = kMaxCanvas * scale_;
    if (width > most || height > most)
        Sdl().SDL_SetWindowSize(native_, std::min(width, most), std::min(height, most));
    // Bounds are inclusive: a content of 300 pixels has a right edge of 299.
    return Input::Resize(float(std::clamp(width / scale_, 1, kMaxCanvas) - 1),
                         float(std::clamp(height / scale_, 1, kMaxCanvas) - 1));
}

void SdlWindow::Exposed(const SDL_Rect& rect, bool last, std::vector<Input>* updates)
{
    to_show_.push_back(rect);
    if (first_series_) {
        first_series_ = !last;
        return;
    }
    series_.push_back(rect);
    if (!last)
        return;
    for (const SDL_Rect& r : series_) {
        if (r.w <= 0 || r.h <= 0)
            continue;
        // The canvas pixels the window units cover, whole.
        const int left = r.x / scale_, top = r.y / scale_;
        const int right = (r.x + r.w - 1) / scale_, bottom = (r.y + r.h - 1) / scale_;
        updates->push_back(Input::Expose({float(left), float(top), float(right), float(bottom)}));
    }
    series_.clear();
}

void SdlWindow::Paint(SDL_Surface* surface, const uint32_t* pixels, int32_t width, int32_t height, int32_t first,
                      int32_t last)
{
    // A canvas pixel is scale_ window units, and each unit as many of the
    // surface's pixels as the platform gives it (2 on a Wayland output of
    // scale 2, where the surface has twice the units).
    int units = 0;
    Sdl().SDL_GetWindowSize(native_, &units, nullptr);
    const int factor = scale_ * std::max(1, units > 0 ? surface->w / units : 1);
    // Nothing past the largest canvas is painted, so that a window stretched
    // beyond it costs no more memory than the canvas does.  The canvas's
    // last row paints the rest of the surface below it too.
    const int rows = std::min(surface->h, kMaxCanvas * factor);
    const int columns = std::min(surface->w, kMaxCanvas * factor);
    const int from_y = first * factor;
    const int to_y = last + 1 >= height ? rows : std::min(rows, (last + 1) * factor);
    const bool direct = LikeTheCanvas(surface->format);
    const Uint32 white = Sdl().SDL_MapRGB(surface->format, 255, 255, 255);
    if (SDL_MUSTLOCK(surface))
        Sdl().SDL_LockSurface(surface);
    for (int y = from_y; y < to_y; ++y) {
        auto* row = reinterpret_cast<Uint8*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        const int cy = y / factor;
        const uint32_t* from = cy < height ? pixels + size_t(cy) * size_t(width) : nullptr;
        if (direct && factor == 1 && surface->format->Amask == 0) {
            // The common case, a row at a time: the surface has no alpha,
            // so the canvas's top byte does not matter.
            auto* to = reinterpret_cast<Uint32*>(row);
            const int copied = from != nullptr ? std::min(width, columns) : 0;
            if (copied > 0)
                std::memcpy(to, from, size_t(copied) * sizeof(Uint32));
            std::fill(to + copied, to + columns, Uint32(kWhite));
            continue;
        }
        for (int x = 0; x < columns; ++x) {
            const int cx = x / factor;
            const uint32_t pixel = from != nullptr && cx < width ? from[cx] : kWhite;
            if (direct) {
                reinterpret_cast<Uint32*>(row)[x] = pixel | 0xff000000u;
            } else {
                const Uint32 mapped = pixel == kWhite ? white
                                                      : Sdl().SDL_MapRGB(surface->format, Uint8(pixel >> 16),
                                                                         Uint8(pixel >> 8), Uint8(pixel));
                std::memcpy(row + size_t(x) * surface->format->BytesPerPixel, &mapped, surface->format->BytesPerPixel);
            }
        }
    }
    if (SDL_MUSTLOCK(surface))
        Sdl().SDL_UnlockSurface(surface);
}

// The canvas goes into the surface a slice of rows at a time, each with the
// window locked, so that the window goes on drawing between slices however
// large the canvas.  What the copying held the window up for sets how soon
// the next present may come: a large canvas is shown less often, never the
// window slowed by more than kHeldShare.
void SdlWindow::Present()
{
    const Clock::time_point start = Clock::now();
    SDL_Surface* surface = nullptr;
    if (wayland_) {
        // SDL's idea of the window's size in pixels, as its own renderer
        // would draw it.
        int width = 0, height = 0;
        Sdl().SDL_GetWindowSizeInPixels(native_, &width, &height);
        surface = wayland_->Next(width, height);
    } else {
        surface = Sdl().SDL_GetWindowSurface(native_);
    }
    if (surface == nullptr)
        return;
    // A surface made anew (after a resize) holds nothing yet.
    const bool fresh = surface != surface_ || surface->w != surface_width_ || surface->h != surface_height_;
    surface_ = surface;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
    bool painted = false;
    Clock::duration held{};
    int32_t height = 1;
    for (int32_t first = 0; first < height;) {
        int32_t rows = 1;
        const Clock::time_point before = Clock::now();
        const bool read = window_.ReadCanvas(
            [&](const uint32_t* pixels, int32_t width, int32_t h) {
                height = h;
                rows = std::max<int32_t>(1, kSlicePixels / std::max<int32_t>(1, width));
                if (first < h)
                    Paint(surface, pixels, width, h, first, std::min(h, first + rows) - 1);
            },
            first > 0             ? DisplayedWindow::Read::kMore
            : (fresh || repaint_) ? DisplayedWindow::Read::kShow
                                  : DisplayedWindow::Read::kShowIfChanged);
        held += Clock::now() - before;
        if (!read)
            break;
        painted = true;
        first += rows;
    }
    repaint_ = false;
    const SDL_Rect shown{0, 0, std::min(surface->w, kMaxCanvas * scale_), std::min(surface->h, kMaxCanvas * scale_)};
    if (wayland_) {
        // The compositor keeps what it was given: nothing is shown again.
        if (painted)
            wayland_->Show();
    } else if (painted) {
        Sdl().SDL_UpdateWindowSurfaceRects(native_, &shown, 1);
    } else if (!to_show_.empty()) {
        std::vector<SDL_Rect> rects;
        for (const SDL_Rect& r : to_show_) {
            SDL_Rect inside;
            if (Sdl().SDL_IntersectRect(&r, &shown, &inside))
                rects.push_back(inside);
        }
        if (!rects.empty())
            Sdl().SDL_UpdateWindowSurfaceRects(native_, rects.data(), int(rects.size()));
    }
    to_show_.clear();
    not_before_ = start + std::chrono::duration_cast<Clock::duration>(held * (1 / kHeldShare));
}

}  // namespace kit
