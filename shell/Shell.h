// What the three programs share: the application's signature, the window's
// frame and kind, the view's, and the bodies of their constructors and of
// the window's quit hook.  Each program declares its own SApp, SWin and SView
// with exactly the hooks it overrides, and builds them from these.
#pragma once

#include <AppDefs.h>
#include <Application.h>
#include <InterfaceDefs.h>
#include <Rect.h>
#include <View.h>
#include <Window.h>

namespace shell {

inline constexpr char kSignature[] = "application/x-vnd.Be-Vell";

// The window: its content area on the screen, an untyped window that is
// resized in outline, on the current workspace.
inline constexpr BRect kWindowFrame(50.0f, 50.0f, 200.0f, 200.0f);
inline constexpr window_type kWindowType = B_UNTYPED_WINDOW;
inline constexpr uint32 kWindowFlags = B_OUTLINE_RESIZE;
inline constexpr uint32 kWorkspace = B_CURRENT_WORKSPACE;

// The view: unnamed, following every side of the window, drawing.
inline constexpr const char* kViewName = nullptr;
inline constexpr uint32 kViewResizing = B_FOLLOW_ALL_SIDES;
inline constexpr uint32 kViewFlags = B_WILL_DRAW;

// The body of SApp's constructor: the window, built with the frame, kept in
// `kept` when the program keeps it, then shown, which starts its thread.
template <class Window>
void ShowNewWindow(Window** kept = nullptr)
{
    Window* window = new Window(kWindowFrame);
    if (kept != nullptr)
        *kept = window;
    window->Show();
}

// The body of SWin's constructor: the view over the window's whole bounds,
// kept in `kept`, then attached with no sibling.
template <class View>
void AttachNewView(BWindow* window, View*& kept)
{
    kept = new View(window->Bounds());
    window->AddChild(kept, nullptr);
}

// The body of SWin::QuitRequested: closing the window ends the application.
inline bool QuitApplication()
{
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

}  // namespace shell
