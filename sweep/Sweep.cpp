// curve-sweep: a press sweeps the parameter from 0 to below 360 and plots one
// dot per step, all before the press hook returns.
#include <Geometry.h>
#include <Shell.h>

#include "ProgramTitle.h"

class SView : public BView {
public:
    explicit SView(BRect frame) : BView(frame, shell::kViewName, shell::kViewResizing, shell::kViewFlags) {}

    void MouseDown(BPoint where) override;
    // Draws one whole figure for the integer frequencies px and py.
    virtual void DrawIt(int px, int py);
};

class SWin final : public BWindow {
public:
    explicit SWin(BRect frame)
        : BWindow(frame, program::kTitle, shell::kWindowType, shell::kWindowFlags, shell::kWorkspace)
    {
        shell::AttachNewView(this, aView);
    }

    // The sweep takes no part in messages: each one goes on unchanged.
    void MessageReceived(BMessage* message) override { BWindow::MessageReceived(message); }
    bool QuitRequested() override { return shell::QuitApplication(); }

    SView* aView;
};

class SApp final : public BApplication {
public:
    SApp() : BApplication(shell::kSignature) { shell::ShowNewWindow<SWin>(); }
};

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

int main()
{
    {
        SApp app;
        app.Run();
    }
    return 0;
}
