/*
 * Nested constructors build the application, its window and the view filling it; CURVES_GLOBAL_APP
 * decides whether that happens before main or inside it.
 */
#include "Shell.h"

namespace {

constexpr char kSignature[] = "application/x-vnd.Be-Vell";
constexpr BRect kWindowFrame(50.0f, 50.0f, 200.0f, 200.0f);

}  // namespace

SApp::SApp() : BApplication(kSignature)
{
    SWin* window = new SWin(kWindowFrame);
#if CURVES_GLOBAL_APP
    // Stored before Show() starts the window's thread, whose mouse hooks may post through aWin.
    aWin = window;
#endif
    window->Show();
}

SWin::SWin(BRect frame) : BWindow(frame, CURVES_TITLE, B_UNTYPED_WINDOW, B_OUTLINE_RESIZE, B_CURRENT_WORKSPACE)
{
    // Bounds() is the frame moved to the origin: (0, 0, 150, 150) here.
    aView = new SView(Bounds());
    AddChild(aView, nullptr);
}

// Closing the window ends the application.
bool SWin::QuitRequested()
{
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

SView::SView(BRect frame) : BView(frame, nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

#if CURVES_GLOBAL_APP

// Constant initialisation puts the null in place before myApp's constructor stores the window, so
// it cannot overwrite it.
constinit SWin* aWin = nullptr;
// Built by static initialisation: the window's thread runs before main.
SApp myApp;

int main()
{
    myApp.Run();
    return 0;
}

#else

int main()
{
    {
        // The inner scope destroys app before main returns.
        SApp app;
        app.Run();
    }
    return 0;
}

#endif
