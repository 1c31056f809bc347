// The figure of curve-dots: the bounds and the frequencies of the last press,
// and the parameter.  They hold their values before any code runs, since the
// window's thread starts during static initialisation.
#include "Animation.h"
#include "Shell.h"

constinit BRect B;
constinit float i = 0.0f;
constinit float k1 = 0.0f;
constinit float k2 = 0.0f;

void SView::MouseDown(BPoint where)
{
    B = Bounds();
    k1 = where.x;
    k2 = where.y;
    i = 0.0f;
    aWin->PostMessage(ROUND_MSG);
}

void SWin::MessageReceived(BMessage* message)
{
    HandleRound(this, message, i, [this](float t) {
        const float w = B.right;
        const float h = B.bottom;
        const curves::Point p = curves::CurvePoint(t, k1, k2, w, h);
        const curves::Colour c = curves::DotColor(p, w, h, k1, k2);
        aView->SetHighColor(rgb_color{c.red, c.green, c.blue, c.alpha});
        aView->StrokeEllipse(BPoint(p.x, p.y), 0.0f, 0.0f, B_SOLID_HIGH);
    });
}
