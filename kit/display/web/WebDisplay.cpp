// The browser, through Emscripten, with threads: the program's main, every
// looper and this display's own thread run on web workers, so nothing of the
// kit ever blocks the browser's thread, which runs the page.
//
// Two directions, each one way:
//
// - The page to the kit.  The page's script (WebDisplay.js) calls the
//   exported curves_web_* functions below on the browser's thread.  They
//   only queue an event in the mailbox and wake the display thread, which
//   turns each event, in order, into a system message for its window (input,
//   the close request, a resize) or a change of pace.  A `step` holds every
//   later event until the window has handled the messages it let through,
//   as the headless script's `step` does.
// - The kit to the page.  Once per animation frame the page ticks the
//   display thread, which copies every canvas that changed under its
//   window's lock, converts it to the canvas's RGBA bytes outside the lock
//   and hands it over in the window's frame slot; the page draws it at its
//   next frame and gives the slot back.  The slot is the only memory both
//   sides touch, through one atomic word each way.
//
// `idle()` on the page asks the display thread to tell it when every window
// has nothing waiting and is handling nothing, and its canvas as of then is
// staged or already on the page; the page resolves it after drawing that
// frame.
//
// The page's Save animation records a window as the real screen's
// Ctrl+Shift+S does (kit/display/record/Recording.h): a frame per frame the
// display stages for the page, until the figure ends or the page says stop,
// encoded on a thread of its own by the same WebP writer into memory, and
// the whole file handed to the page, which offers it as a download.
#include "WebDisplay.h"

#include <DisplayContract.h>
#include <ProcessUtilities.h>

#include "../record/Recording.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

// How often the display thread looks again at a step or an idle request
// while the page sends no frames (a hidden tab).
constexpr auto kRecheck = std::chrono::milliseconds(10);

// A frame handed from the display thread to the page.  The page reads it
// with Atomics (WebDisplay.js knows this layout): `state` is 0 while the
// display thread may stage a frame and 1 once one waits for the page.
struct FrameSlot {
    std::atomic<int32_t> state{0};
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pixels = 0;  // the address of width * height RGBA bytes
};
static_assert(offsetof(FrameSlot, width) == 4 && offsetof(FrameSlot, height) == 8 &&
              offsetof(FrameSlot, pixels) == 12 && sizeof(std::atomic<int32_t>) == 4);

// What the page asks of the display.
struct PageEvent {
    enum class Kind { kMouse, kClose, kResize, kRate, kStep, kRecord };
    Kind kind;
    int window = 0;
    Input::Kind what = Input::Kind::kPress;  // kMouse: kPress, kRelease or kMove
    float x = 0, y = 0;
    Button button = Button::kPrimary;  // kMouse: kPress, kRelease: the one that went down or came up
    double amount = 0;                 // kRate: messages a second; kStep: messages to let through; kRecord: 1 to
                                       // start, 0 to stop
};

// Where the page's thread leaves events for the display thread.  It lives
// as long as the process, so the page may call in before the display opens
// and after it has stopped; events that no display can take are dropped.
struct Mailbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<PageEvent> events;
    bool open = false;  // a display is running
    bool tick = false;  // the page drew a frame: present what changed
    int32_t idle_wanted = 0;
    // The last idle request the display has answered; the page reads it.
    std::atomic<int32_t> idle_done{0};
};

Mailbox& TheMailbox()
{
    static Mailbox* mailbox = new Mailbox;  // never destroyed: the page may call in at any time
    return *mailbox;
}

void Deliver(const PageEvent& event)
{
    Mailbox& mailbox = TheMailbox();
    {
        std::lock_guard lock(mailbox.mutex);
        if (!mailbox.open)
            return;
        // A pointer move that follows a pointer move of the same window
        // replaces it, so a busy display never falls behind on moves.
        if (event.kind == PageEvent::Kind::kMouse && event.what == Input::Kind::kMove && !mailbox.events.empty()) {
            PageEvent& last = mailbox.events.back();
            if (last.kind == PageEvent::Kind::kMouse && last.what == Input::Kind::kMove &&
                last.window == event.window) {
                last = event;
                return;
            }
        }
        mailbox.events.push_back(event);
    }
    mailbox.wake.notify_one();
}

uint32_t ToRgba(uint32_t argb)
{
    // 0xAARRGGBB to the bytes R, G, B, A, which a little-endian word holds as
    // 0xAABBGGRR.  The page is opaque, as the headless snapshot is.
    return 0xff000000u | (argb & 0x0000ff00u) | ((argb >> 16) & 0xffu) | ((argb & 0xffu) << 16);
}

// A recording's file, in memory (open_memstream) until it is complete, then
// handed to the page (WebDisplay.js's recorded()), which copies it out
// before this returns.
class PageFile final : public EncodedFile {
public:
    explicit PageFile(int window) : window_(window), stream_(open_memstream(&bytes_, &size_)) {}
    ~PageFile() override
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
        std::free(bytes_);
    }
    bool Open() const { return stream_ != nullptr; }
    FILE* Stream() override { return stream_; }
    bool Commit(std::string* error) override
    {
        // The stream's size is where it was last written, which the writer
        // may have left at the start: the end is the file's end.
        const bool ended = std::fseek(stream_, 0, SEEK_END) == 0;
        const long end = std::ftell(stream_);
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!ended || end < 0 || !closed) {
            *error = "cannot write the animation: not enough memory";
            return false;
        }
        MAIN_THREAD_EM_ASM({ Module.curvesDisplay.recorded($0, $1, $2); }, window_, bytes_, size_t(end));
        return true;
    }

private:
    const int window_;
    char* bytes_ = nullptr;
    size_t size_ = 0;
    FILE* stream_;
};

// One window on the page.  The display thread only.
class WebWindow {
public:
    WebWindow(const DisplayedWindow& window, int id) : window_(window), id_(id) {}

    const DisplayedWindow& Window() const { return window_; }
    int Id() const { return id_; }
    FrameSlot& Slot() { return slot_; }

    // Stages the canvas if it changed and the page has taken the last
    // frame.  False while a change waits for the page.
    bool Present()
    {
        if (!window_.Changed())
            return true;
        if (slot_.state.load(std::memory_order_acquire) != 0)
            return false;
        int32_t width = 0, height = 0;
        const bool copied = window_.ReadCanvas(
            [&](const uint32_t* pixels, int32_t w, int32_t h) {
                width = w;
                height = h;
                copy_.assign(pixels, pixels + size_t(w) * size_t(h));
            },
            DisplayedWindow::Read::kShowIfChanged);
        if (!copied)
            return true;
        const size_t count = size_t(width) * size_t(height);
        rgba_.resize(count);
        for (size_t n = 0; n < count; ++n)
            rgba_[n] = ToRgba(copy_[n]);
        slot_.width = width;
        slot_.height = height;
        slot_.pixels = uint32_t(reinterpret_cast<uintptr_t>(rgba_.data()));
        slot_.state.store(1, std::memory_order_release);
        if (recording_ && !recording_->Ended())
            recording_->Presented(window_);
        return true;
    }

    // Starts recording the window (`on`), or ends its recording.
    void Record(bool on)
    {
        const bool running = recording_ && !recording_->Ended();
        if (!on) {
            if (running)
                window_.EndFrames();
            return;
        }
        if (running)
            return;
        Finish();
        const int id = id_;
        auto file = std::make_unique<PageFile>(id);
        std::string error;
        if (!file->Open()) {
            Failed("not enough memory for the animation");
            return;
        }
        auto encoder = std::make_unique<FrameEncoder>(std::move(file), "the animation", [id](const std::string& why) {
            if (!why.empty())
                MAIN_THREAD_EM_ASM({ Module.curvesDisplay.recordFailed($0, UTF8ToString($1)); }, id, why.c_str());
        });
        if (!encoder->Start(&error)) {
            Failed(error);
            return;
        }
        recording_ = std::make_shared<Recording>(std::move(encoder));
        if (!window_.StartFrames(0, recording_))
            recording_->Encoder().Abandon();
    }
    // Ends a recording, if it runs, and waits until its file is with the
    // page.
    void Finish()
    {
        if (!recording_)
            return;
        if (!recording_->Ended())
            window_.EndFrames();
        recording_->Encoder().Join();
        recording_.reset();
    }

    // Whether the page shows everything the window has drawn, or has it staged.
    bool Shown() const { return !window_.Changed(); }

private:
    void Failed(const std::string& why) const
    {
        MAIN_THREAD_EM_ASM({ Module.curvesDisplay.recordFailed($0, UTF8ToString($1)); }, id_, why.c_str());
    }

    DisplayedWindow window_;
    const int id_;
    FrameSlot slot_;
    std::shared_ptr<Recording> recording_;
    std::vector<uint32_t> copy_;  // the canvas as copied under the lock
    std::vector<uint32_t> rgba_;  // what the page draws; only while slot_.state is 0
};

class WebDisplay final : public Display {
public:
    WebDisplay()
    {
        Mailbox& mailbox = TheMailbox();
        std::lock_guard lock(mailbox.mutex);
        mailbox.open = true;
        mailbox.events.clear();
        thread_ = std::thread([this] { Run(); });
    }

    ~WebDisplay() override { Stop(); }

    // Any thread; the display thread tells the page.
    void Attach(const DisplayedWindow& window) override { Queue({window, true}); }
    void Detach(const DisplayedWindow& window) override { Queue({window, false}); }

    void Stop() override
    {
        Mailbox& mailbox = TheMailbox();
        {
            std::lock_guard lock(mailbox.mutex);
            mailbox.open = false;
            stopping_ = true;
        }
        mailbox.wake.notify_all();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
    }

private:
    struct Change {
        DisplayedWindow window;
        bool attach;
    };

    void Queue(Change change)
    {
        Mailbox& mailbox = TheMailbox();
        {
            std::lock_guard lock(mailbox.mutex);
            if (stopping_)
                return;
            changes_.push_back(std::move(change));
        }
        mailbox.wake.notify_one();
    }

    // The display thread from here on.

    void Run()
    {
        Mailbox& mailbox = TheMailbox();
        std::vector<Change> changes;
        std::deque<PageEvent> events;
        for (;;) {
            bool tick = false;
            int32_t wanted = 0;
            {
                std::unique_lock lock(mailbox.mutex);
                const auto ready = [&] {
                    return stopping_ || mailbox.tick || !changes_.empty() || (!mailbox.events.empty() && !Stepping());
                };
                if (Stepping() || mailbox.idle_wanted != mailbox.idle_done.load())
                    mailbox.wake.wait_for(lock, kRecheck, ready);
                else
                    mailbox.wake.wait(lock, ready);
                if (stopping_)
                    break;
                changes.swap(changes_);
                tick = std::exchange(mailbox.tick, false);
                wanted = mailbox.idle_wanted;
                if (!Stepping())
                    events.swap(mailbox.events);
            }
            for (Change& change : changes)
                Apply(change);
            changes.clear();
            // Events after a step wait until the step is done.
            while (!events.empty() && !Stepping()) {
                Handle(events.front());
                events.pop_front();
            }
            if (!events.empty()) {
                std::lock_guard lock(mailbox.mutex);
                mailbox.events.insert(mailbox.events.begin(), events.begin(), events.end());
                events.clear();
            }
            if (tick)
                for (auto& window : windows_)
                    window->Present();
            if (wanted != mailbox.idle_done.load() && Idle())
                mailbox.idle_done.store(wanted);
        }
        for (auto& window : windows_) {
            window->Finish();
            Forget(*window);
        }
        windows_.clear();
    }

    // Whether a step still has messages to let through.
    bool Stepping()
    {
        if (!stepping_)
            return false;
        for (auto& window : windows_)
            if (!window->Window().WaitStepped(Clock::now()))
                return true;
        stepping_ = false;
        return false;
    }

    // Every window idle and everything it drew staged or on the page.
    bool Idle()
    {
        for (auto& window : windows_)
            if (!window->Window().WaitIdle(Clock::now()))
                return false;
        bool shown = true;
        for (auto& window : windows_)
            shown = window->Present() && shown;
        return shown;
    }

    void Apply(const Change& change)
    {
        if (!change.attach) {
            for (auto it = windows_.begin(); it != windows_.end(); ++it)
                if ((*it)->Window() == change.window) {
                    (*it)->Finish();
                    Forget(**it);
                    windows_.erase(it);
                    break;
                }
            return;
        }
        auto window = std::make_unique<WebWindow>(change.window, next_id_++);
        const Area frame = change.window.Frame();
        int32_t width = 0, height = 0;
        change.window.CanvasSize(&width, &height);
        // Waits for the page, which never waits for this thread.
        MAIN_THREAD_EM_ASM({ Module.curvesDisplay.attach($0, $1, UTF8ToString($2), $3, $4, $5, $6, !!$7); },
                           window->Id(), &window->Slot(), change.window.Title().c_str(), double(frame.left),
                           double(frame.top), width, height, change.window.Resizable());
        windows_.push_back(std::move(window));
    }

    // The page lets go of the window's slot before the slot goes.
    void Forget(WebWindow& window)
    {
        MAIN_THREAD_EM_ASM({ Module.curvesDisplay.detach($0); }, window.Id());
    }

    WebWindow* Find(int id) const
    {
        for (const auto& window : windows_)
            if (window->Id() == id)
                return window.get();
        return nullptr;
    }

    // Every event becomes input for its window, never refused while the
    // window lives; when its queue of input is full this thread waits for
    // room.
    void Handle(const PageEvent& event)
    {
        using Kind = PageEvent::Kind;
        if (event.kind == Kind::kRate || event.kind == Kind::kStep) {
            for (auto& window : windows_) {
                if (event.kind == Kind::kRate)
                    window->Window().SetRate(event.amount);
                else
                    window->Window().Step(uint64_t(event.amount));
            }
            stepping_ = event.kind == Kind::kStep && event.amount > 0;
            return;
        }
        WebWindow* window = Find(event.window);
        if (window == nullptr)
            return;
        switch (event.kind) {
        case Kind::kMouse: {
            const Point where{event.x, event.y};
            window->Window().Send(event.what == Input::Kind::kPress     ? Input::Press(where, event.button)
                                  : event.what == Input::Kind::kRelease ? Input::Release(where, event.button)
                                                                        : Input::Move(where),
                                  true);
            break;
        }
        case Kind::kClose:
            window->Window().Send(Input::Close(), true);
            break;
        case Kind::kResize:
            // Every frame of a recording has the size of the first.
            window->Record(false);
            window->Window().Send(Input::Resize(event.x, event.y), true);
            break;
        case Kind::kRecord:
            window->Record(event.amount > 0);
            break;
        default:
            break;
        }
    }

    // Under the mailbox's mutex.
    std::vector<Change> changes_;
    bool stopping_ = false;
    std::thread thread_;

    // The display thread only.
    std::vector<std::unique_ptr<WebWindow>> windows_;
    int next_id_ = 1;
    bool stepping_ = false;
};

}  // namespace

std::unique_ptr<Display> OpenWebDisplay(std::string* error)
{
    if (!emscripten_has_threading_support()) {
        *error = "this browser runs the page without threads (it needs cross-origin isolation)";
        return nullptr;
    }
    return std::make_unique<WebDisplay>();
}

}  // namespace kit

// The page's side, called on the browser's thread by WebDisplay.js.  Each
// call only queues an event, and returns at once.
extern "C" {

// `what` is 0 for a press, 1 for a release and 2 for a move; `button` the
// kit's bit of the button that went down or came up (1, 2 or 4).
EMSCRIPTEN_KEEPALIVE void curves_web_mouse(int window, int what, float x, float y, int button)
{
    using kit::PageEvent;
    static constexpr kit::Input::Kind kCodes[] = {kit::Input::Kind::kPress, kit::Input::Kind::kRelease,
                                                  kit::Input::Kind::kMove};
    if (what < 0 || what > 2 || (what < 2 && button != 1 && button != 2 && button != 4))
        return;
    PageEvent event{PageEvent::Kind::kMouse};
    event.window = window;
    event.what = kCodes[what];
    event.x = x;
    event.y = y;
    event.button = what < 2 ? kit::Button(button) : kit::Button::kPrimary;
    kit::Deliver(event);
}

EMSCRIPTEN_KEEPALIVE void curves_web_close(int window)
{
    kit::PageEvent event{kit::PageEvent::Kind::kClose};
    event.window = window;
    kit::Deliver(event);
}

// The window's content becomes (0, 0, right, bottom).
EMSCRIPTEN_KEEPALIVE void curves_web_resize(int window, float right, float bottom)
{
    kit::PageEvent event{kit::PageEvent::Kind::kResize};
    event.window = window;
    event.x = right;
    event.y = bottom;
    kit::Deliver(event);
}

// At most `per_second` program messages a second in every window (0: no
// limit), within the range every rate has (the page keeps to it); ends a
// hold.
EMSCRIPTEN_KEEPALIVE void curves_web_rate(double per_second)
{
    kit::PageEvent event{kit::PageEvent::Kind::kRate};
    event.amount = per_second >= 0 ? std::min(per_second, curves::facts::kMostRate) : 0;
    kit::Deliver(event);
}

// Holds every window's program messages and lets `count` more through, at
// most as many as a step may (the page keeps to it).
EMSCRIPTEN_KEEPALIVE void curves_web_step(double count)
{
    kit::PageEvent event{kit::PageEvent::Kind::kStep};
    event.amount = count >= 1 ? std::floor(std::min(count, double(curves::facts::kMaxStep))) : 0;
    kit::Deliver(event);
}

// Starts recording the window (`on` 1) until its figure ends, or ends the
// recording sooner (0); the page gets the file (WebDisplay.js's recorded()).
EMSCRIPTEN_KEEPALIVE void curves_web_record(int window, int on)
{
    kit::PageEvent event{kit::PageEvent::Kind::kRecord};
    event.window = window;
    event.amount = on != 0 ? 1 : 0;
    kit::Deliver(event);
}

// The page has drawn a frame.
EMSCRIPTEN_KEEPALIVE void curves_web_tick()
{
    kit::Mailbox& mailbox = kit::TheMailbox();
    {
        std::lock_guard lock(mailbox.mutex);
        mailbox.tick = true;
    }
    mailbox.wake.notify_one();
}

// A new idle request; it is answered once curves_web_idle_done's word
// reaches the number returned.
EMSCRIPTEN_KEEPALIVE int curves_web_want_idle()
{
    kit::Mailbox& mailbox = kit::TheMailbox();
    int wanted;
    {
        std::lock_guard lock(mailbox.mutex);
        wanted = ++mailbox.idle_wanted;
    }
    mailbox.wake.notify_one();
    return wanted;
}

EMSCRIPTEN_KEEPALIVE std::atomic<int32_t>* curves_web_idle_done() { return &kit::TheMailbox().idle_done; }

}  // extern "C"
