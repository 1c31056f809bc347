#include <View.h>

#include "ThreadShared.h"

#include <Window.h>

#include <cmath>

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
    shared_ = &window->SharedWindow();
    UpdateClip();
}

// Adding the window's change to each edge would round, and a view flush
// with the window would drift off its edges; a distance of 0 keeps it there.
void BView::MoveEdges(BRect before, BRect after)
{
    // Keeps the distance to the window's right edge: with the window's edge going from 99 to 149,
    // a view ending at 89 ends at 139. Left and top stay put.
    frame_.right = after.right - (before.right - frame_.right);
    frame_.bottom = after.bottom - (before.bottom - frame_.bottom);
    UpdateClip();
}

kit::PixelRect BView::ClipRect() const { return {clip_.left, clip_.top, clip_.right, clip_.bottom}; }

void BView::UpdateClip()
{
    const kit::PixelRect clip = shared_ ? kit::PixelsInside(frame_) & shared_->canvas.Area() : kit::PixelRect{};
    clip_.left = clip.left;
    clip_.top = clip.top;
    clip_.right = clip.right;
    clip_.bottom = clip.bottom;
    kit::Canvas::SolidClip(clip, clip_.solid);
    clip_.origin[0] = double(frame_.left);
    clip_.origin[1] = double(frame_.top);
}

void BView::MarkCanvasChanged() const { shared_->MarkChanged(); }

// The common case of the animations, one pixel in the high colour while
// nothing is recorded, is kept apart so that it needs no stack frame.
void BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
    kit::WindowShared* const shared = shared_;
    if (shared == nullptr)
        return;
    if (!(std::fabs(xRadius) < 0.5f && std::fabs(yRadius) < 0.5f) || p != B_SOLID_HIGH || shared->recorder)
        [[unlikely]] {
        RecordAndStrokeEllipse(center, xRadius, yRadius, p);
        return;
    }
    shared->canvas.SolidPoint(double(center.x) + clip_.origin[0], double(center.y) + clip_.origin[1], clip_.solid,
                              high_pixel_);
    MarkCanvasChanged();
}

// Radii of half a pixel or more, a pattern, or a recorder: the call is
// recorded if a recorder runs, and the ellipse drawn by the general rule.
void BView::RecordAndStrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p)
{
    if (shared_->recorder)
        shared_->recorder->Ellipse(HighColor(), center, xRadius, yRadius);
    MarkCanvasChanged();
    shared_->canvas.Ellipse(double(center.x) + double(frame_.left), double(center.y) + double(frame_.top), xRadius,
                            yRadius, ClipRect(), kit::Paint{high_pixel_, kit::PackColour(low_), p});
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
    if (shared_ == nullptr)
        return;
    if (shared_->recorder) [[unlikely]]
        shared_->recorder->Line(HighColor(), start, end);
    const double ox = frame_.left, oy = frame_.top;
    shared_->canvas.Line(double(start.x) + ox, double(start.y) + oy, double(end.x) + ox, double(end.y) + oy, ClipRect(),
                         kit::Paint{high_pixel_, kit::PackColour(low_), p});
    MarkCanvasChanged();
}

void BView::FillRect(BRect rect, pattern p)
{
    if (shared_ == nullptr)
        return;
    const BRect in_window(rect.left + frame_.left, rect.top + frame_.top, rect.right + frame_.left,
                          rect.bottom + frame_.top);
    // A fill is clipped but never recorded, so it leaves no trace in the digest.
    shared_->canvas.Fill(kit::PixelsInside(in_window) & ClipRect(), kit::Paint{high_pixel_, kit::PackColour(low_), p});
    MarkCanvasChanged();
}
