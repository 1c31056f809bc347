#include <View.h>

#include "Cores.h"

#include <Window.h>

#include <cmath>
#include <cstring>

static_assert(sizeof(kit::PixelRect) == 4 * sizeof(int64), "the view keeps its clip as four int64");

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), frame_(frame), resizing_mode_(resizingMode), flags_(flags)
{
}

BView::~BView() = default;

void BView::Draw(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::FrameResized(float, float) {}
void BView::AttachedToWindow() {}

void BView::SetHighColor(rgb_color color) { high_pixel_ = kit::PackColour(color); }
rgb_color BView::HighColor() const { return kit::UnpackColour(high_pixel_); }
void BView::SetLowColor(rgb_color color) { low_ = color; }
void BView::SetViewColor(rgb_color color) { view_colour_ = color; }

void BView::Attach(BWindow* window)
{
    window_ = window;
    looper_ = window;
    core_ = &window->Window();
    UpdateClip();
}

// Adding the window's change to each edge would round, and a view flush
// with the window would drift off its edges; a distance of 0 keeps it there.
void BView::MoveEdges(BRect before, BRect after)
{
    frame_.right = after.right - (before.right - frame_.right);
    frame_.bottom = after.bottom - (before.bottom - frame_.bottom);
    UpdateClip();
}

kit::PixelRect BView::Clip() const
{
    kit::PixelRect clip;
    std::memcpy(&clip, clip_, sizeof clip);
    return clip;
}

void BView::UpdateClip()
{
    kit::PixelRect clip = core_ ? kit::PixelsInside(frame_) & core_->canvas.Area() : kit::PixelRect{};
    std::memcpy(clip_, &clip, sizeof clip);
    kit::Canvas::SolidClip(clip, solid_clip_);
}

void BView::Drew() const { core_->dirty.store(true, std::memory_order_relaxed); }

// The common case of the animations, one pixel in the high colour while
// nothing is recorded, is kept apart so that it needs no stack frame.
void BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
    kit::WindowCore* const core = core_;
    if (core == nullptr)
        return;
    if (!(std::fabs(xRadius) < 0.5f && std::fabs(yRadius) < 0.5f) || p != B_SOLID_HIGH || core->recorder)
        [[unlikely]] {
        StrokeEllipseSlowly(center, xRadius, yRadius, p);
        return;
    }
    core->canvas.SolidPoint(double(center.x) + double(frame_.left), double(center.y) + double(frame_.top),
                            solid_clip_, high_pixel_);
    Drew();
}

void BView::StrokeEllipseSlowly(BPoint center, float xRadius, float yRadius, pattern p)
{
    if (core_->recorder)
        core_->recorder->Ellipse(HighColor(), center, xRadius, yRadius);
    Drew();
    core_->canvas.Ellipse(double(center.x) + double(frame_.left), double(center.y) + double(frame_.top), xRadius,
                          yRadius, Clip(), kit::Paint{high_pixel_, kit::PackColour(low_), p});
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
    if (core_ == nullptr)
        return;
    if (core_->recorder) [[unlikely]]
        core_->recorder->Line(HighColor(), start, end);
    const double ox = frame_.left, oy = frame_.top;
    core_->canvas.Line(double(start.x) + ox, double(start.y) + oy, double(end.x) + ox, double(end.y) + oy, Clip(),
                       kit::Paint{high_pixel_, kit::PackColour(low_), p});
    Drew();
}

void BView::FillRect(BRect rect, pattern p)
{
    if (core_ == nullptr)
        return;
    const BRect in_window(rect.left + frame_.left, rect.top + frame_.top, rect.right + frame_.left,
                          rect.bottom + frame_.top);
    core_->canvas.Fill(kit::PixelsInside(in_window) & Clip(),
                       kit::Paint{high_pixel_, kit::PackColour(low_), p});
    Drew();
}
