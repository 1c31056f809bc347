// A view: a rectangle of a window that draws and takes mouse events.
//
// Drawing goes straight into the window's framebuffer, clipped to the view.
// The pixel rules: pixel centres lie on integer coordinates and a coordinate
// v falls in pixel floor(v + 0.5).  A view covers the pixels whose centres
// lie inside its frame, edges included, so a frame of (0, 0, 150, 150) is
// 151 x 151 pixels.  Nothing keeps a view's drawing but those pixels.
#pragma once

#include "GraphicsDefs.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"

class BWindow;

namespace kit {
struct WindowShared;
struct PixelRect;
}  // namespace kit

class CURVES_API BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    // Hooks, called in the window's thread with the window locked.
    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void FrameResized(float width, float height);
    virtual void AttachedToWindow();

    BWindow* Window() const { return window_; }
    // The view's own coordinates: left and top are 0.
    BRect Bounds() const { return {0.0f, 0.0f, frame_.right - frame_.left, frame_.bottom - frame_.top}; }
    // The view's rectangle in its window's coordinates.
    BRect Frame() const { return frame_; }
    uint32 ResizingMode() const { return resizing_mode_; }
    uint32 Flags() const { return flags_; }

    virtual void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor(rgb_color{r, g, b, a}); }
    rgb_color HighColor() const;
    virtual void SetLowColor(rgb_color color);
    rgb_color LowColor() const { return low_; }
    // The colour a region of the view is erased to.
    virtual void SetViewColor(rgb_color color);
    rgb_color ViewColor() const { return view_colour_; }

    // An ellipse outline around `center`.  With both radii below 0.5 it is
    // the one pixel that holds the centre.
    void StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    // A one-pixel line without antialiasing, both end pixels included.
    void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
    // Fills the pixels inside `rect`.
    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);

private:
    friend class BWindow;

    // The pixels of the window's canvas that the view may draw on: inclusive
    // edges, and the same as doubles for the one-pixel path (left, top,
    // right + 1, bottom + 1), with the view's origin in the window as the
    // one-pixel path adds it.
    struct Clip {
        int64 left = 0;
        int64 top = 0;
        int64 right = -1;
        int64 bottom = -1;
        double solid[4] = {0, 0, 0, 0};
        double origin[2] = {0, 0};
    };

    [[gnu::noinline]] void RecordAndStrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p);
    void Attach(BWindow* window);
    // The window's bounds went from `before` to `after`: the right and
    // bottom edges keep their distances from the window's.
    void MoveEdges(BRect before, BRect after);
    void UpdateClip();
    kit::PixelRect ClipRect() const;
    void MarkCanvasChanged() const;

    BWindow* window_ = nullptr;
    kit::WindowShared* shared_ = nullptr;
    Clip clip_;
    uint32 high_pixel_ = 0xff000000;  // the high colour, as the canvas stores it
    BRect frame_;
    uint32 resizing_mode_;
    uint32 flags_;
    rgb_color low_{255, 255, 255, 255};
    rgb_color view_colour_{255, 255, 255, 255};
};
