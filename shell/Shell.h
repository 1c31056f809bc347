// The application, window and view classes of the three programs.
//
// One shell serves all three.  Each program's folder has a Program.h that
// names its window title and says which hooks its classes override; this
// header declares exactly those, and the program's Hooks.cpp defines them.
#pragma once

#include "Program.h"

#include <AppDefs.h>
#include <Application.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#if CURVES_VIEW_DRAW_IT
class SView : public BView {
#else
// Nothing derives from the view of an animation, so the drawing calls of its
// every step need no virtual dispatch.
class SView final : public BView {
#endif
public:
    explicit SView(BRect frame);

    void MouseDown(BPoint where) override;
#if CURVES_VIEW_MOUSE_UP
    void MouseUp(BPoint where) override;
#endif
#if CURVES_VIEW_DRAW_IT
    // Draws one whole figure for the integer frequencies px and py.
    virtual void DrawIt(int px, int py);
#endif
};

class SWin : public BWindow {
public:
    explicit SWin(BRect frame);

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    SView* aView;
};

class SApp : public BApplication {
public:
    SApp();
};

#if CURVES_GLOBAL_APP
// The one window, set by SApp's constructor before the window is shown.
extern SWin* aWin;
extern SApp myApp;
#endif
