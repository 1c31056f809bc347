// A window: a looper with a frame on the screen, a framebuffer and views.
//
// A window is hidden and runs no hook until Show(), which opens the display
// if needed and starts the window's thread.  Every hook of the window and of
// its views runs in that thread, one at a time, with the window locked.  The
// window handles input, resizes, updates and quit requests itself; every
// other message goes to MessageReceived().  When the window quits, the kit
// deletes it and its views.
#pragma once

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Rect.h"

#include <vector>

class BView;

namespace kit {
struct Input;
struct InputEvent;
struct WindowShared;
}  // namespace kit

class CURVES_API BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    virtual void Show();
    bool IsHidden() const { return !shown_; }

    // The default handling of a message the window does not handle itself.
    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* target) override;

    // The content area in the window's own coordinates: left and top are 0.
    BRect Bounds() const { return bounds_; }
    // The content area in screen coordinates.
    BRect Frame() const { return frame_; }
    const char* Title() const;
    window_type Type() const { return type_; }
    uint32 Flags() const { return flags_; }
    uint32 Workspaces() const { return workspace_; }

    // The window takes the view and sends it mouse events.  The view is put
    // in front of `sibling`, or last when it is null.
    void AddChild(BView* view, BView* sibling = nullptr);
    bool RemoveChild(BView* view);
    int32 CountChildren() const { return static_cast<int32>(views_.size()); }
    BView* ChildAt(int32 index) const;

    virtual void FrameResized(float width, float height);

private:
    friend class BView;

    kit::WindowShared& SharedWindow() const;
    // Input, resizes, updates and quit requests: kept out of the way of the
    // program's messages.
    [[gnu::noinline]] void DispatchOwnMessage(BMessage* message, BHandler* target);
    void DispatchInput(const kit::InputEvent& event, BMessage* message) override;
    BView* ViewAt(BPoint where) const;
    void MouseEvent(const kit::Input& input);
    void Resize(const kit::Input& input);
    void Resize(float width, float height);
    void Update(BRect rect);

    BRect frame_;
    BRect bounds_;
    window_type type_;
    uint32 flags_;
    uint32 workspace_;
    bool shown_ = false;
    std::vector<BView*> views_;
    const kit::Input* input_ = nullptr;  // the input being dispatched, as the display reported it
};
