/*
 * Gives a display its view of one window by forwarding calls to the state the two share. Posts,
 * pacing and waits go to the port, which does its own locking. Calls that touch the frame, canvas,
 * recorder or window take the window's lock, so another thread waits until the window's thread
 * sleeps or lets it in between two messages. ReadCanvas, Record, Digest and Describe learn that
 * the window has gone from a null window pointer, tested under that lock.
 */
#include "DisplayContract.h"

#include "Kit.h"
#include "ThreadShared.h"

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
    // Copied under the lock, so that the four edges belong to one moment.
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

status_t DisplayedWindow::PostInput(const BMessage& message, bool wait, bool merges) const
{
    return shared_->port.PostInput(message, wait ? Port::Input::kWait : Port::Input::kTry, merges);
}

status_t DisplayedWindow::PostForeign(uint32 code) const { return shared_->port.Post(code, Sender::kProgram); }

void DisplayedWindow::SetRate(double per_second) const { shared_->port.SetRate(per_second); }

double DisplayedWindow::Rate() const { return shared_->port.Rate(); }

void DisplayedWindow::Step(uint64_t count) const { shared_->port.Step(count); }

bool DisplayedWindow::WaitStepped(Clock::time_point deadline) const { return shared_->port.WaitStepped(deadline); }

bool DisplayedWindow::WaitIdle(Clock::time_point deadline) const { return shared_->port.WaitIdle(deadline); }

bool DisplayedWindow::Changed() const { return shared_->changed.load(std::memory_order_seq_cst); }

bool DisplayedWindow::CopyIfChanged(std::vector<uint32_t>* pixels, int32* width, int32* height) const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    // Cleared under the same lock as the copy, so a change flagged after the unlock is kept for
    // the next call. When the flag was clear, the output arguments keep their old values.
    const bool changed = shared.changed.exchange(false, std::memory_order_relaxed);
    if (changed) {
        *width = shared.canvas.Width();
        *height = shared.canvas.Height();
        // A 640 by 480 canvas gives 307200 pixels, so the memcpy moves 1228800 bytes.
        const size_t count = size_t(*width) * size_t(*height);
        pixels->resize(count);
        std::memcpy(pixels->data(), shared.canvas.Pixels(), count * sizeof(uint32_t));
    }
    shared.lock.Unlock();
    return changed;
}

bool DisplayedWindow::ReadCanvas(
    const std::function<bool(const uint32_t* pixels, int32 width, int32 height)>& read) const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    // The null test comes first, so `read` is not called once the window has gone. The changed
    // flag is left alone: a later CopyIfChanged() still reports the drawing.
    const bool read_it = shared.window != nullptr &&
                         read(shared.canvas.Pixels(), shared.canvas.Width(), shared.canvas.Height());
    shared.lock.Unlock();
    return read_it;
}

bool DisplayedWindow::ReadCanvasIfChanged(
    const std::function<void(const uint32_t* pixels, int32 width, int32 height)>& read, bool anyway) const
{
    WindowShared& shared = *shared_;
    shared.lock.Lock();
    // Exchanged before `anyway` is looked at, so a forced read clears the flag too.
    const bool changed = shared.changed.exchange(false, std::memory_order_relaxed);
    const bool read_it = changed || anyway;
    if (read_it)
        read(shared.canvas.Pixels(), shared.canvas.Width(), shared.canvas.Height());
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
        // The first call creates the recorder; a later one keeps it and begins a new segment in
        // it.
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
    // Without a recorder `text` is left as it was, while the return value still tells whether the
    // window lives.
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
    // DescribeWindow() must run with the window locked, so the text is built before the unlock.
    if (there)
        *text = DescribeWindow(*shared.window);
    shared.lock.Unlock();
    return there;
}

void Display::Refused(const DisplayedWindow& window, const BMessage&, const std::string& what)
{
    std::fprintf(stderr, "curves: the window \"%s\": %s\n", window.Title().c_str(), what.c_str());
    std::fflush(stderr);
}

}  // namespace kit
