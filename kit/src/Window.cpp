#include <Window.h>

#include "InputEvent.h"
#include "Kit.h"
#include "ThreadShared.h"

#include <AppDefs.h>
#include <Message.h>
#include <View.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

namespace {

std::string Hex(uint32 v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

std::string Edges(BRect r)
{
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", double(r.left), double(r.top), double(r.right), double(r.bottom));
    return text;
}

// The fields of the messages a window dispatches for input, as AppDefs.h
// names them: written for a program that looks at them, never read back.
constexpr char kWhere[] = "where";
constexpr char kButtons[] = "buttons";
constexpr char kClicks[] = "clicks";
constexpr char kWidth[] = "width";
constexpr char kHeight[] = "height";
constexpr char kUpdateRect[] = "updateRect";

BPoint PointOf(kit::Point p) { return BPoint(p.x, p.y); }
BRect RectOf(kit::Area a) { return BRect(a.left, a.top, a.right, a.bottom); }

// What a canvas's new pixels hold, before any view erases them: white.
constexpr uint32_t kNewPixel = 0xffffffff;

// NaN is tested first because std::clamp() would hand it back, and converting it to an integer is
// undefined. Negative extents become 0, so a canvas has at least one pixel each way.
float ClampExtent(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, kit::kMaxExtent); }

// The canvas covers the pixels whose centres lie in (0, 0, width, height).
int32_t PixelsAlong(float extent) { return static_cast<int32_t>(std::floor(ClampExtent(extent))) + 1; }

}  // namespace

// Extents run from pixel centre to pixel centre: a frame from 0 to 99 has a width of 99 and gets a
// canvas 100 pixels wide.
BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title,
              std::make_shared<kit::WindowShared>(kQueueCapacity, PixelsAlong(frame.Width()),
                                                  PixelsAlong(frame.Height()), title ? title : "", frame, flags)),
      frame_(frame), bounds_(0.0f, 0.0f, frame.Width(), frame.Height()), type_(type), flags_(flags),
      workspace_(workspace)
{
    SharedWindow().window = this;
}

// The window owns the views still in its list; one taken out with RemoveChild() is the caller's to
// delete.
BWindow::~BWindow()
{
    for (BView* view : views_)
        delete view;
    views_.clear();
}

// The cast holds because the constructor hands BLooper a WindowShared.
kit::WindowShared& BWindow::SharedWindow() const { return static_cast<kit::WindowShared&>(Shared()); }

const char* BWindow::Title() const { return SharedWindow().title.c_str(); }

void BWindow::Show()
{
    if (shown_)
        return;
    shown_ = true;
    kit::Display& display = kit::TheDisplay();
    auto shared = std::static_pointer_cast<kit::WindowShared>(SharedPointer());
    if (const double rate = kit::MessageRate(); rate > 0)
        shared->port.SetRate(rate);
    const kit::DisplayedWindow displayed(shared);
    display.Attach(displayed);
    std::thread thread;
    try {
        thread = std::thread([this, &display, shared, displayed] {
            Loop();
            // The window goes away with its lock held, so the display never
            // sees it half destroyed; frames a display takes end with it.
            if (shared->frames.on)
                shared->TakeFrame(true);
            shared->window = nullptr;
            shared->recorder.reset();
            shared->lock.Unlock();
            display.Detach(displayed);
            delete this;
        });
    } catch (const std::system_error& failure) {
        // No room for the thread's stack (a tight limit on the address
        // space); the window has not drawn anything yet.
        kit::EndProcess("cannot start the thread of the window \"" + SharedWindow().title +
                        "\": " + failure.code().message());
    }
    kit::AdoptThread(std::move(thread), shared);
}

void BWindow::MessageReceived(BMessage* message) { BLooper::MessageReceived(message); }

void BWindow::DispatchMessage(BMessage* message, BHandler* target)
{
    // Every code the window handles itself begins with '_'; anything else,
    // such as each step of an animation, goes straight to the program.
    if ((message->what >> 24) != '_') [[likely]]
        return target->MessageReceived(message);
    DispatchOwnMessage(message, target);
}

// The message dispatched for a display's input carries what AppDefs.h
// says, the buttons held and the count of clicks as the window keeps them;
// the window itself handles the input as the display reported it.
void BWindow::DispatchInput(const kit::InputEvent& event, BMessage* message)
{
    const kit::Input& input = event.input;
    kit::Pointer& pointer = SharedWindow().pointer;
    switch (input.kind) {
    case kit::Input::Kind::kPress: {
        const int32 clicks = pointer.Press(input.button, input.where, event.when);
        message->AddPoint(kWhere, PointOf(input.where));
        message->AddInt32(kButtons, pointer.Down());
        message->AddInt32(kClicks, clicks);
        break;
    }
    case kit::Input::Kind::kRelease:
        pointer.Release(input.button);
        [[fallthrough]];
    case kit::Input::Kind::kMove:
        message->AddPoint(kWhere, PointOf(input.where));
        message->AddInt32(kButtons, pointer.Down());
        break;
    case kit::Input::Kind::kResize:
        message->AddFloat(kWidth, input.area.right);
        message->AddFloat(kHeight, input.area.bottom);
        break;
    case kit::Input::Kind::kExpose:
        message->AddRect(kUpdateRect, RectOf(input.area));
        break;
    case kit::Input::Kind::kClose:
        break;
    }
    input_ = &input;
    DispatchMessage(message, this);
    input_ = nullptr;
}

// Input comes as the display reported it (input_), never from a message's
// fields: a program's own message with the code of an input does nothing.
void BWindow::DispatchOwnMessage(BMessage* message, BHandler* target)
{
    switch (message->what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
        if (input_ != nullptr)
            MouseEvent(*input_);
        break;
    case B_WINDOW_RESIZED:
        if (input_ != nullptr)
            Resize(*input_);
        break;
    case B_WINDOW_UPDATE:
        if (input_ != nullptr)
            Update(RectOf(input_->area));
        break;
    case B_QUIT_REQUESTED:
    case kit::kForceQuit:
        BLooper::DispatchMessage(message, target);
        break;
    default:
        target->MessageReceived(message);
    }
}

// A canvas that does not fit in memory leaves the window as it was, and
// the display hears why.
void BWindow::Resize(const kit::Input& input)
{
    try {
        Resize(input.area.right, input.area.bottom);
    } catch (const std::bad_alloc&) {
        char what[96];
        std::snprintf(what, sizeof what, "not enough memory for a canvas of %d x %d pixels",
                      int(PixelsAlong(input.area.right)), int(PixelsAlong(input.area.bottom)));
        kit::TheDisplay().Refused(kit::DisplayedWindow(std::static_pointer_cast<kit::WindowShared>(SharedPointer())),
                                  input.tag, what);
    }
}

void BWindow::AddChild(BView* view, BView* sibling)
{
    if (view == nullptr || view->window_ != nullptr)
        return;
    // A null or unknown sibling is not found, so the view goes to the end of the list, which is
    // the front. Otherwise it goes just behind the sibling.
    auto at = std::find(views_.begin(), views_.end(), sibling);
    views_.insert(at, view);
    // Attached before the hook runs, so that AttachedToWindow() can already draw.
    view->Attach(this);
    view->AttachedToWindow();
}

bool BWindow::RemoveChild(BView* view)
{
    auto at = std::find(views_.begin(), views_.end(), view);
    if (at == views_.end())
        return false;
    views_.erase(at);
    // With window_ null the view can be added to a window again; with shared_ null its drawing
    // calls do nothing.
    view->window_ = nullptr;
    view->looper_ = nullptr;
    view->shared_ = nullptr;
    return true;
}

BView* BWindow::ChildAt(int32 index) const
{
    return index >= 0 && size_t(index) < views_.size() ? views_[size_t(index)] : nullptr;
}

void BWindow::FrameResized(float, float) {}

// The frontmost view under the point; a point outside every view goes to the
// first view, as a pointer grab would deliver it.
BView* BWindow::ViewAt(BPoint where) const
{
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if ((*it)->Frame().Contains(where))
            return *it;
    return views_.empty() ? nullptr : views_.front();
}

void BWindow::MouseEvent(const kit::Input& input)
{
    const BPoint where = PointOf(input.where);
    BView* view = ViewAt(where);
    if (view == nullptr)
        return;
    const BPoint local = where - view->Frame().LeftTop();
    kit::WindowShared& shared = SharedWindow();
    switch (input.kind) {
    case kit::Input::Kind::kPress:
    case kit::Input::Kind::kRelease:
        if (shared.recorder) {
            char event[96];
            std::snprintf(event, sizeof event, "%s %g %g", input.kind == kit::Input::Kind::kPress ? "press" : "release",
                          double(local.x), double(local.y));
            shared.recorder->Begin(event);
        }
        if (input.kind == kit::Input::Kind::kPress)
            view->MouseDown(local);
        else
            view->MouseUp(local);
        break;
    default:
        view->MouseMoved(local, B_INSIDE_VIEW, nullptr);
    }
}

void BWindow::Resize(float width, float height)
{
    width = ClampExtent(width);
    height = ClampExtent(height);
    const float dw = width - bounds_.right;
    const float dh = height - bounds_.bottom;
    if (dw == 0.0f && dh == 0.0f)
        return;
    kit::WindowShared& shared = SharedWindow();
    const kit::PixelRect before = shared.canvas.Area();
    const BRect old_bounds = bounds_;
    shared.canvas.Resize(PixelsAlong(width), PixelsAlong(height), kNewPixel);
    bounds_.Set(0.0f, 0.0f, width, height);
    frame_.right = frame_.left + width;
    frame_.bottom = frame_.top + height;
    shared.frame = frame_;

    for (BView* view : views_) {
        const bool follows = view->ResizingMode() == B_FOLLOW_ALL_SIDES;
        if (follows)
            view->MoveEdges(old_bounds, bounds_);
        else
            view->UpdateClip();
        // What the window gained is erased to the view's colour, unless the
        // canvas has just filled it with that.
        const kit::PixelRect clip = view->ClipRect();
        const kit::Paint paint{kit::PackColour(view->ViewColor()), 0, B_SOLID_HIGH};
        if (paint.high != kNewPixel) {
            shared.canvas.Fill(clip & kit::PixelRect{before.right + 1, 0, INT64_MAX, INT64_MAX}, paint);
            shared.canvas.Fill(clip & kit::PixelRect{0, before.bottom + 1, INT64_MAX, INT64_MAX}, paint);
        }
        if (follows)
            view->FrameResized(view->Bounds().right, view->Bounds().bottom);
    }
    shared.MarkChanged();
    FrameResized(width, height);
}

void BWindow::Update(BRect rect)
{
    kit::WindowShared& shared = SharedWindow();
    for (BView* view : views_) {
        const kit::PixelRect area = kit::PixelsInside(rect) & view->ClipRect();
        if (area.Empty())
            continue;
        shared.canvas.Fill(area, kit::Paint{kit::PackColour(view->ViewColor()), 0, B_SOLID_HIGH});
        const BPoint origin = view->Frame().LeftTop();
        view->Draw(BRect(rect.left - origin.x, rect.top - origin.y, rect.right - origin.x, rect.bottom - origin.y));
    }
    shared.MarkChanged();
}

std::string kit::DescribeWindow(const BWindow& window)
{
    std::string text = "window \"" + std::string(window.Title()) + "\" frame " + Edges(window.Frame()) + " bounds " +
                       Edges(window.Bounds()) + " type " + std::to_string(window.Type()) + " flags " +
                       Hex(window.Flags()) + " workspace " + std::to_string(window.Workspaces()) + " views " +
                       std::to_string(window.CountChildren()) + "\n";
    for (int32 n = 0; n < window.CountChildren(); ++n) {
        const BView* view = window.ChildAt(n);
        // An unnamed view prints (null) without quotes, which tells it from one with an empty
        // name.
        text += "view " + std::to_string(n + 1) + " name " +
                (view->Name() ? "\"" + std::string(view->Name()) + "\"" : std::string("(null)")) + " frame " +
                Edges(view->Frame()) + " resizing " + Hex(view->ResizingMode()) + " flags " + Hex(view->Flags()) + "\n";
    }
    return text;
}
