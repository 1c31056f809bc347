// The figure of curve-lines: the bounds captured at the last release, the
// outer curve's frequencies from the last press, the inner curve's from the
// last release, and the parameter.
#include "Animation.h"
#include "Shell.h"

constinit BRect B;
constinit float i = 0.0f;
constinit float k1 = 0.0f;
constinit float k2 = 0.0f;
constinit float k3 = 0.0f;
constinit float k4 = 0.0f;

void SView::MouseDown(BPoint where)
{
    k1 = where.x;
    k2 = where.y;
}

void SView::MouseUp(BPoint where)
{
    B = Bounds();
    k3 = where.x;
    k4 = where.y;
    i = 0.0f;
    aWin->PostMessage(ROUND_MSG);
}

void SWin::MessageReceived(BMessage* message)
{
    HandleRound(this, message, i, [this](float t) {
        const float w = B.right;
        const float h = B.bottom;
        const curves::Point outer = curves::CurvePoint(t, k1, k2, w, h);
        const curves::Point inner = curves::InnerCurvePoint(t, k3, k4, w, h);
        const curves::Colour c = curves::LineColor(outer, inner, w, h);
        aView->SetHighColor(rgb_color{c.red, c.green, c.blue, c.alpha});
        aView->StrokeLine(BPoint(outer.x, outer.y), BPoint(inner.x, inner.y), B_SOLID_HIGH);
    });
}
