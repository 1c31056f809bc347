#include <DisplayContract.h>

#include "InputMessage.h"
#include "Kit.h"
#include "ThreadShared.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <cstdio>
#include <cstring>

namespace kit {

DisplayedWindow::DisplayedWindow(std::shared_ptr<WindowShared> shared) : shared_(std::move(shared)) {}

const std::string& DisplayedWindow::Title() const { return shared_->title; }

bool DisplayedWindow::Resizable() const
{
    // B_OUTLINE_RESIZE only says how a resize is drawn; a window can be
    // resized unless it says otherwise.
    return !(shared_->flags & B_NOT_RESIZABLE);
}

BRect DisplayedWindow::Frame() const
{
    shared_->lock.Lock();
    const BRect frame = shared_->frame;
    shared_->lock.Unlock();
    return frame;
}

void DisplayedWindow::CanvasSize(int32* width, int32* height) const
{
    shared_->lock.Lock();
    *width = shared_->canvas.Width();
    *height = shared_->canvas.Height();
    shared_->lock.Unlock();
}

BMessage input::MessageOf(const Input& input)
{
    switch (input.kind) {
    case Input::Kind::kPress:
    case Input::Kind::kRelease:
    case Input::Kind::kMove: {
        BMessage message(input.kind == Input::Kind::kPress     ? B_MOUSE_DOWN
                         : input.kind == Input::Kind::kRelease ? B_MOUSE_UP
                                                               : B_MOUSE_MOVED);
        message.AddPoint(kWhere, input.where);
        message.AddInt32(kButtons, input.buttons);
        if (input.kind == Input::Kind::kPress)
            message.AddInt32(kClicks, input.clicks);
        return message;
    }
    case Input::Kind::kResize: {
        BMessage message(B_WINDOW_RESIZED);
        message.AddFloat(kWidth, input.area.right);
        message.AddFloat(kHeight, input.area.bottom);
        message.AddInt32(kTag, input.tag);
        return message;
    }
    case Input::Kind::kExpose: {
        BMessage message(B_WINDOW_UPDATE);
        message.AddRect(kUpdateRect, input.area);
        return message;
    }
    case Input::Kind::kClose:
        break;
    }
    return BMessage(B_QUIT_REQUESTED);
}

status_t DisplayedWindow::Send(const Input& input, bool wait) const
{
    return shared_->port.PostInput(input::MessageOf(input), wait ? Port::Input::kWait : Port::Input::kTry,
                                   input.kind == Input::Kind::kMove);
}

status_t DisplayedWindow::PostForeign(uint32 code) const { return shared_->port.Post(code, Sender::kProgram); }

void DisplayedWindow::SetRate(double per_second) const { shared_->port.SetRate(per_second); }

double DisplayedWindow::Rate() const { return shared_->port.Rate(); }

void DisplayedWindow::Step(uint64_t count) const { shared_->port.Step(count); }

bool DisplayedWindow::WaitStepped(Clock::time_point deadline) const { return shared_->port.WaitStepped(deadline); }

bool DisplayedWindow::WaitIdle(Clock::time_point deadline) const { return shared_->port.WaitIdle(deadline); }

bool DisplayedWindow::Changed() const { return shared_->changed.load(std::memory_order_seq_cst); }

bool DisplayedWindow::ReadCanvas(const std::function<void(const uint32_t* pixels, int32 width, int32 height)>& read,
                                 bool only_if_changed, int32 first_row) const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    bool read_it = false;
    if (shared.window != nullptr) {
        const bool changed = first_row == 0 ? shared.changed.exchange(false, std::memory_order_relaxed)
                                            : shared.changed.load(std::memory_order_relaxed);
        read_it = changed || !only_if_changed;
        if (read_it)
            read(shared.canvas.Pixels(), shared.canvas.Width(), shared.canvas.Height());
    }
    shared.lock.Unlock();
    return read_it;
}

void DisplayedWindow::WakeWhenChanged(std::function<void()> wake) const { shared_->wake_display = std::move(wake); }

bool DisplayedWindow::Record() const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    const bool there = shared.window != nullptr;
    if (there) {
        if (shared.recorder)
            shared.recorder->Begin("start");
        else
            shared.recorder = std::make_unique<Recorder>();
    }
    shared.lock.Unlock();
    return there;
}

bool DisplayedWindow::Digest(std::string* text, bool* recorded) const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    const bool there = shared.window != nullptr;
    *recorded = there && shared.recorder != nullptr;
    if (*recorded)
        *text = shared.recorder->Digest();
    shared.lock.Unlock();
    return there;
}

bool DisplayedWindow::Describe(std::string* text) const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    const bool there = shared.window != nullptr;
    if (there)
        *text = DescribeWindow(*shared.window);
    shared.lock.Unlock();
    return there;
}

void Display::Refused(const DisplayedWindow& window, int32, const std::string& what)
{
    std::fprintf(stderr, "curves: the window \"%s\": %s\n", Printable(window.Title()).c_str(), Printable(what).c_str());
    std::fflush(stderr);
}

}  // namespace kit
