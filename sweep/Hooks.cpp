// A press sweeps the parameter from 0 to below 360 and plots one dot per
// step, all before the hook returns.
#include "Shell.h"

#include <Geometry.h>

void SView::MouseDown(BPoint where)
{
    const int px = curves::TruncateToInt32(where.x);
    const int py = curves::TruncateToInt32(where.y);
    DrawIt(px, py);
}

void SView::DrawIt(int px, int py)
{
    float t = 0.0f;
    const float kx = static_cast<float>(px);
    const float ky = static_cast<float>(py);
    const uint8 green = curves::Exact::SweepGreen(px, py);
    while (t < curves::kSweepLimit) {
        // The bounds are read afresh for every use of an extent: x takes the
        // first width and y the first height, the channels the second ones.
        const float w = Bounds().right;
        const float h = Bounds().bottom;
        const curves::Point p = curves::CurvePoint(t, kx, ky, w, h);
        const uint8 red = curves::ChannelFrom(p.x, Bounds().right);
        const uint8 blue = curves::ChannelFrom(p.y, Bounds().bottom);
        SetHighColor(rgb_color{red, green, blue, 255});
        StrokeEllipse(BPoint(p.x, p.y), 0.0f, 0.0f, B_SOLID_HIGH);
        t = curves::NextParameter(t);
    }
}

void SWin::MessageReceived(BMessage* message) { BWindow::MessageReceived(message); }
