#include "SdlWindow.h"


#include <AppDefs.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

namespace {

// How long after showing a window, or after a change of its size, its
// exposes are taken as the platform's own bookkeeping (see Exposed()).
constexpr auto kSettle = std::chrono::milliseconds(250);

// The largest factor the display picks by itself from the screen's density.
constexpr int kMaxAutoScale = 4;

// A screen coordinate of the frame, in window units.
int ScreenCoordinate(float v, int scale)
{
    if (!std::isfinite(v))
        return SDL_WINDOWPOS_UNDEFINED;
    const double p = std::floor(double(v)) * scale;
    return int(std::clamp(p, -16384.0, 16384.0));
}

// The factor for a screen whose density SDL reports: the nearest whole
// multiple of 96 dpi, halves going down, so 144 dpi stays 1 and 192 dpi is
// 2.  Platforms that scale windows themselves (a drawable larger than the
// window) need none of ours.  The window has to fit on its screen.
int AutoScale(SDL_Window* window, SDL_Renderer* renderer, int width, int height)
{
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) == 0 && ow > ww)
        return 1;
    const int screen = SDL_GetWindowDisplayIndex(window);
    float dpi = 0.0f;
    if (screen < 0 || SDL_GetDisplayDPI(screen, &dpi, nullptr, nullptr) != 0 || !(dpi > 0.0f))
        return 1;
    int scale = std::clamp(int(std::ceil(double(dpi) / 96.0 - 0.5)), 1, kMaxAutoScale);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(screen, &usable) == 0)
        while (scale > 1 && (width * scale > usable.w || height * scale > usable.h))
            --scale;
    return scale;
}

}  // namespace

SdlWindow::SdlWindow(const DisplayedWindow& window, int scale) : window_shown_(window), scale_(scale) {}

SdlWindow::~SdlWindow()
{
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
}

std::unique_ptr<SdlWindow> SdlWindow::Open(const DisplayedWindow& window, const Placement& placement,
                                           int forced_scale, std::string* error)
{
    const int width = placement.width;
    const int height = placement.height;
    const int first_scale = forced_scale > 0 ? forced_scale : 1;
    std::unique_ptr<SdlWindow> w(new SdlWindow(window, first_scale));
    w->content_width_ = width;
    w->content_height_ = height;

    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (placement.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    w->window_ = SDL_CreateWindow(placement.title.c_str(), ScreenCoordinate(placement.frame.left, first_scale),
                                  ScreenCoordinate(placement.frame.top, first_scale), width * first_scale,
                                  height * first_scale, flags);
    if (w->window_ == nullptr) {
        *error = std::string("cannot create a window: ") + SDL_GetError();
        return nullptr;
    }
    // Any renderer will do for copying one texture; the software one works
    // everywhere.
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
    if (w->renderer_ == nullptr)
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    if (w->renderer_ == nullptr) {
        *error = std::string("cannot create a renderer: ") + SDL_GetError();
        return nullptr;
    }

    if (forced_scale == 0) {
        w->scale_ = AutoScale(w->window_, w->renderer_, width, height);
        if (w->scale_ != first_scale) {
            SDL_SetWindowSize(w->window_, width * w->scale_, height * w->scale_);
            SDL_SetWindowPosition(w->window_, ScreenCoordinate(placement.frame.left, w->scale_),
                                  ScreenCoordinate(placement.frame.top, w->scale_));
        }
    }
    w->id_ = SDL_GetWindowID(w->window_);
    SDL_ShowWindow(w->window_);
    w->shown_at_ = Clock::now();
    return w;
}

BPoint SdlWindow::ToView(int x, int y) const
{
    // Floor, not truncation: a pointer dragged out past the left edge is at
    // a negative pixel.
    return BPoint(float(std::floor(double(x) / scale_)), float(std::floor(double(y) / scale_)));
}

void SdlWindow::Post(const BMessage& message) const { window_shown_.PostInput(message, true); }

void SdlWindow::SizeChanged(int width, int height)
{
    content_width_ = std::max(1, width / scale_);
    content_height_ = std::max(1, height / scale_);
    resized_at_ = Clock::now();
    repaint_ = true;
    // Bounds are inclusive: a content of 300 pixels has a right edge of 299.
    BMessage message(B_WINDOW_RESIZED);
    message.AddFloat("width", float(content_width_ - 1));
    message.AddFloat("height", float(content_height_ - 1));
    Post(message);
}

// SDL says nothing about why a window is exposed, and X11 exposes a window
// when it maps it and whenever it changes its size, since a resized X window
// loses all its content.  Those exposes erase nothing the user could have
// seen covered, and answering them with an update would make a figure vanish
// the moment it is drawn or the window is resized.  So while the window
// settles (before its first present, its first expose whenever it comes,
// and anything within kSettle of showing it or of a size change) an expose
// only has the canvas presented again.  Later ones are the platform's: part
// of the window was covered or unmapped and its pixels are gone, so the
// whole content is erased and redrawn, as the window's views expect.
void SdlWindow::Exposed(Clock::time_point now)
{
    repaint_ = true;
    const bool first = exposes_++ == 0;
    if (!presented_ || first || now - shown_at_ < kSettle || now - resized_at_ < kSettle)
        return;
    BMessage message(B_WINDOW_UPDATE);
    message.AddRect("updateRect", BRect(0.0f, 0.0f, float(content_width_ - 1), float(content_height_ - 1)));
    Post(message);
}

bool SdlWindow::CopyCanvas()
{
    // A window that draws nothing is never interrupted.
    if (!window_shown_.Changed())
        return false;
    const bool changed = window_shown_.CopyIfChanged(&staging_, &staged_width_, &staged_height_);
    staged_ = staged_ || changed;
    return changed;
}

bool SdlWindow::MakeTexture()
{
    if (texture_ && texture_width_ == staged_width_ && texture_height_ == staged_height_)
        return true;
    if (texture_)
        SDL_DestroyTexture(texture_);
    texture_width_ = texture_height_ = 0;
    // 0xAARRGGBB in a 32-bit word is SDL's ARGB8888 whatever the byte order.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, staged_width_,
                                 staged_height_);
    if (texture_ == nullptr)
        return false;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    texture_width_ = staged_width_;
    texture_height_ = staged_height_;
    return true;
}

void SdlWindow::Present()
{
    const bool changed = CopyCanvas();
    if (!staged_ || (!changed && !repaint_))
        return;
    if (changed || !texture_) {
        if (!MakeTexture())
            return;
        SDL_UpdateTexture(texture_, nullptr, staging_.data(), staged_width_ * int(sizeof(uint32_t)));
    }
    // The canvas goes to the top left corner, each pixel a square of
    // `factor` output pixels; what it does not cover (a window that grew
    // before its canvas did) is white, like a new view.
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const int ratio = ww > 0 ? std::max(1, (ow + ww / 2) / ww) : 1;
    const int factor = scale_ * ratio;
    const SDL_Rect target{0, 0, staged_width_ * factor, staged_height_ * factor};
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    presented_ = true;
    repaint_ = false;
}

}  // namespace kit
