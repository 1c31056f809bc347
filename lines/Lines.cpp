// curve-lines: the press sets an outer curve, the release an inner one and
// starts a figure that grows one line per ROUND_MSG the window posts itself,
// from the outer curve to the inner one.
#include <Animation.h>
#include <Shell.h>

#include "ProgramTitle.h"

// Nothing derives from the view, so the drawing calls of every step need no
// virtual dispatch.
class SView final : public BView {
public:
    explicit SView(BRect frame) : BView(frame, shell::kViewName, shell::kViewResizing, shell::kViewFlags) {}

    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
};

class SWin final : public BWindow {
public:
    explicit SWin(BRect frame)
        : BWindow(frame, program::kTitle, shell::kWindowType, shell::kWindowFlags, shell::kWorkspace)
    {
        shell::AttachNewView(this, aView);
    }

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override { return shell::QuitApplication(); }

    SView* aView;
};

class SApp final : public BApplication {
public:
    SApp();
};

// The figure: the bounds captured at the last release, the outer curve's
// frequencies from the last press, the inner curve's from the last release,
// and the parameter.  They hold their values before any code runs, since
// the window's thread starts during static initialisation.
constinit BRect B;
constinit float i = 0.0f;
constinit float k1 = 0.0f;
constinit float k2 = 0.0f;
constinit float k3 = 0.0f;
constinit float k4 = 0.0f;

// The one window, set by SApp's constructor before the window is shown.
constinit SWin* aWin = nullptr;
SApp myApp;

SApp::SApp() : BApplication(shell::kSignature) { shell::ShowNewWindow(&aWin); }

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
    shell::HandleRound(this, message, i, [this](float t) {
        const float w = B.right;
        const float h = B.bottom;
        const curves::Point outer = curves::CurvePoint(t, k1, k2, w, h);
        const curves::Point inner = curves::InnerCurvePoint(t, k3, k4, w, h);
        const curves::Colour c = curves::LineColor(outer, inner, w, h);
        aView->SetHighColor(rgb_color{c.red, c.green, c.blue, c.alpha});
        aView->StrokeLine(BPoint(outer.x, outer.y), BPoint(inner.x, inner.y), B_SOLID_HIGH);
    });
}

int main()
{
    myApp.Run();
    return 0;
}
