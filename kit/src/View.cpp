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

void BView::SetHighColor(rgb_color color) { high_ = color; }
void BView::SetLowColor(rgb_color color) { low_ = color; }
void BView::SetViewColor(rgb_color color) { view_colour_ = color; }

void BView::Attach(BWindow* window)
{
    window_ = window;
    looper_ = window;
    core_ = &window->Window();
    UpdateClip();
}

void BView::MoveEdges(float dx, float dy)
{
    frame_.right += dx;
    frame_.bottom += dy;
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
}

void BView::Drew() const { core_->dirty.store(true, std::memory_order_relaxed); }

void BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
    if (core_ == nullptr)
        return;
    if (core_->recorder)
        core_->recorder->Ellipse(high_, center, xRadius, yRadius);
    core_->canvas.Ellipse(double(center.x) + double(frame_.left), double(center.y) + double(frame_.top), xRadius,
                          yRadius, Clip(), kit::Paint{kit::PackColour(high_), kit::PackColour(low_), p});
    Drew();
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
    if (core_ == nullptr)
        return;
    if (core_->recorder)
        core_->recorder->Line(high_, start, end);
    const double ox = frame_.left, oy = frame_.top;
    core_->canvas.Line(double(start.x) + ox, double(start.y) + oy, double(end.x) + ox, double(end.y) + oy, Clip(),
                       kit::Paint{kit::PackColour(high_), kit::PackColour(low_), p});
    Drew();
}

void BView::FillRect(BRect rect, pattern p)
{
    if (core_ == nullptr)
        return;
    const BRect in_window(rect.left + frame_.left, rect.top + frame_.top, rect.right + frame_.left,
                          rect.bottom + frame_.top);
    core_->canvas.Fill(kit::PixelsInside(in_window) & Clip(),
                       kit::Paint{kit::PackColour(high_), kit::PackColour(low_), p});
    Drew();
}
