// The kit's side of the display contract (kit/contract): what a display's
// calls do to a window.
#include <DisplayContract.h>
#include <HeadlessWindow.h>
#include <ProcessUtilities.h>

#include "InputEvent.h"
#include "Kit.h"
#include "ThreadShared.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <cstdio>

namespace kit {

namespace {

Sent SentOf(status_t status)
{
    switch (status) {
    case B_OK:
        return Sent::kTaken;
    case B_WOULD_BLOCK:
        return Sent::kFull;
    default:
        return Sent::kGone;
    }
}

// The code of the message a window dispatches for the input.
uint32 CodeOf(Input::Kind kind)
{
    switch (kind) {
    case Input::Kind::kPress:
        return B_MOUSE_DOWN;
    case Input::Kind::kRelease:
        return B_MOUSE_UP;
    case Input::Kind::kMove:
        return B_MOUSE_MOVED;
    case Input::Kind::kResize:
        return B_WINDOW_RESIZED;
    case Input::Kind::kExpose:
        return B_WINDOW_UPDATE;
    case Input::Kind::kClose:
        break;
    }
    return B_QUIT_REQUESTED;
}

// The window's state, with its lock held, or false when it has gone.
template <class Use>
bool WithWindow(const DisplayedWindow& window, Use use)
{
    WindowShared& shared = *window.Shared();
    shared.lock.Lock();
    const bool there = shared.window != nullptr;
    if (there)
        use(shared);
    shared.lock.Unlock();
    return there;
}

}  // namespace

DisplayedWindow::DisplayedWindow(std::shared_ptr<WindowShared> shared) : shared_(std::move(shared)) {}

const std::string& DisplayedWindow::Title() const { return shared_->title; }

bool DisplayedWindow::Resizable() const
{
    // B_OUTLINE_RESIZE only says how a resize is drawn; a window can be
    // resized unless it says otherwise.
    return !(shared_->flags & B_NOT_RESIZABLE);
}

Area DisplayedWindow::Frame() const
{
    shared_->lock.Lock();
    const BRect frame = shared_->frame;
    shared_->lock.Unlock();
    return {frame.left, frame.top, frame.right, frame.bottom};
}

void DisplayedWindow::CanvasSize(int32_t* width, int32_t* height) const
{
    shared_->lock.Lock();
    *width = shared_->canvas.Width();
    *height = shared_->canvas.Height();
    shared_->lock.Unlock();
}

Sent DisplayedWindow::Send(const Input& input, bool wait) const
{
    const InputEvent event{CodeOf(input.kind), input, InputEvent::Clock::now()};
    return SentOf(shared_->port.PostInput(event, wait ? Port::InputMode::kWait : Port::InputMode::kTry));
}

Sent DisplayedWindow::PostForeign(uint32_t code) const { return SentOf(shared_->port.Post(code, Sender::kProgram)); }

void DisplayedWindow::SetRate(double per_second) const { shared_->port.SetRate(per_second); }

double DisplayedWindow::Rate() const { return shared_->port.Rate(); }

void DisplayedWindow::Step(uint64_t count) const { shared_->port.Step(count); }

bool DisplayedWindow::WaitStepped(Clock::time_point deadline) const { return shared_->port.WaitStepped(deadline); }

bool DisplayedWindow::WaitIdle(Clock::time_point deadline) const { return shared_->port.WaitIdle(deadline); }

bool DisplayedWindow::Changed() const { return shared_->changed.load(std::memory_order_seq_cst); }

bool DisplayedWindow::ReadCanvas(const Reader& read, Read how) const
{
    bool read_it = false;
    WithWindow(*this, [&](WindowShared& shared) {
        const bool changed = how == Read::kMore ? shared.changed.load(std::memory_order_relaxed)
                                                : shared.changed.exchange(false, std::memory_order_relaxed);
        read_it = changed || how != Read::kShowIfChanged;
        if (read_it)
            read(shared.canvas.Pixels(), shared.canvas.Width(), shared.canvas.Height());
    });
    return read_it;
}

bool DisplayedWindow::StartFrames(uint64_t every, std::shared_ptr<FrameSink> sink) const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    const bool start = shared.window != nullptr && !shared.frames.on && sink != nullptr;
    if (start) {
        shared.frame_sink = std::move(sink);
        shared.frames = {.on = true, .framed = false, .every = every, .left = LooperShared::FrameCount::Start(every)};
        shared.TakeFrame(false);
    }
    shared.lock.Unlock();
    return start;
}

bool DisplayedWindow::EndFrames() const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    const bool on = shared.frames.on;
    if (on)
        shared.TakeFrame(true);
    shared.lock.Unlock();
    return on;
}

// Under the window's lock, which its thread holds whenever it draws, so
// that the thread sees the whole function or none of it.
void DisplayedWindow::WakeWhenChanged(std::function<void()> wake) const
{
    shared_->lock.Lock();
    shared_->wake_display = std::move(wake);
    shared_->lock.Unlock();
}

bool Record(const DisplayedWindow& window)
{
    return WithWindow(window, [](WindowShared& shared) {
        if (shared.recorder)
            shared.recorder->Begin("start");
        else
            shared.recorder = std::make_unique<Recorder>();
    });
}

bool Digest(const DisplayedWindow& window, std::string* text, bool* recorded)
{
    *recorded = false;
    return WithWindow(window, [&](WindowShared& shared) {
        *recorded = shared.recorder != nullptr;
        if (*recorded)
            *text = shared.recorder->Digest();
    });
}

bool Describe(const DisplayedWindow& window, std::string* text)
{
    return WithWindow(window, [&](WindowShared& shared) { *text = DescribeWindow(*shared.window); });
}

void Display::Refused(const DisplayedWindow& window, int32_t, const std::string& what)
{
    std::fprintf(stderr, "curves: the window \"%s\": %s\n", Printable(window.Title()).c_str(), Printable(what).c_str());
    std::fflush(stderr);
}

}  // namespace kit
