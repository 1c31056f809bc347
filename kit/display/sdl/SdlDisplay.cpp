// The real screen, through SDL2.
//
// One display thread makes every SDL call there is: SDL_Init, the windows,
// the events, the surfaces, SDL_Quit.  Other threads talk to it through a
// small queue of commands; they never wait for it, so a window whose hook
// shows another window cannot deadlock against a display thread that waits
// for that window's lock.  The one thing other threads do is wake it, with
// a byte on an eventfd of its own.
//
// The thread sleeps until something happens: native input (the X server's
// connection has something to read), a command, or a window that draws for
// the first time since its last present (the eventfd).  Without an X connection (other
// drivers, or no window yet) it waits in SDL_WaitEventTimeout, woken by an
// event pushed into SDL's queue.
// While windows draw it presents each changed one once per refresh of the
// screen; when nothing changed in a refresh it sleeps again, so an idle
// window costs no wake-ups at all.
//
// Input goes to a window's queue without waiting: when the window's queue
// of input is full, the display holds the message and takes no more events
// from SDL until the window has room, and SDL's own queue fills and merges
// in the meantime.
#include "SdlDisplay.h"
#include "SdlLibrary.h"

#include <DisplayContract.h>
#include <ProcessUtilities.h>

#include "SdlClass.h"
#include "SdlDrawing.h"
#include "SdlIcon.h"
#include "SdlSaves.h"
#include "SdlWayland.h"
#include "SdlWindow.h"
#include "SdlX11.h"

#include <SDL.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

// From no limit, Ctrl+Minus slows a window to kFirstSlowRate messages a
// second; each press after that halves it, down to the least (a rate
// below the least, which CURVES_RATE may set, it leaves as it is), and each
// Ctrl+Plus doubles it, up to the most a rate may be (cmake/Facts.cmake).
using curves::facts::kFirstSlowRate;
using curves::facts::kLeastRate;
using curves::facts::kMostRate;
// Ctrl+1 to Ctrl+5 choose the speeds of the pages' menu, fastest first.
using curves::facts::kSpeeds;

// Which of kSpeeds a digit key chooses (0 for the key 1, on the keypad
// too); -1 for any other key.
int SpeedOfKey(SDL_Keycode key)
{
    int digit = -1;
    if (key >= SDLK_1 && key <= SDLK_9)
        digit = int(key - SDLK_1);
    else if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        digit = int(key - SDLK_KP_1);
    return digit < int(kSpeeds.size()) ? digit : -1;
}

// The name that begins the display's lines on stderr.
std::string LineName()
{
    std::string name = Printable(ProgramName());
    return name.empty() ? "curves" : name;
}

// One line on stderr for a change of pace made at the keyboard, so that a
// person sees what the keys did.
void SayRate(double rate)
{
    const std::string name = LineName();
    if (rate > 0)
        std::fprintf(stderr, "%s: %s messages a second (Ctrl+0: full speed)\n", name.c_str(), RateText(rate).c_str());
    else
        std::fprintf(stderr, "%s: full speed (Ctrl+Minus: %s messages a second)\n", name.c_str(),
                     RateText(kFirstSlowRate).c_str());
    std::fflush(stderr);
}

// CURVES_SCALE forces the number of window units per canvas pixel.
constexpr int kMaxForcedScale = 8;

bool ReadScale(int* scale, std::string* error)
{
    static constexpr NumberRule kRule{"a whole number from 1 to 8", true, 1.0, double(kMaxForcedScale)};
    static_assert(kMaxForcedScale == 8, "the rule's words name the largest scale");
    std::optional<double> value;
    if (!ReadEnvironmentNumber("CURVES_SCALE", kRule, &value, error))
        return false;
    *scale = int(value.value_or(0.0));
    return true;
}

// CURVES_SHOWN_FD names a file descriptor to which the display writes one
// line, "shown", once the program's first window is on the screen, and
// which it then closes: a tool that starts the program learns that the
// window opened (tools/run.sh, for make run) without looking at the
// screen.  Unset: none.
bool ReadShownFd(int* fd, std::string* error)
{
    static constexpr NumberRule kRule{"a file descriptor, a whole number from 0 to 65535", true, 0.0, 65535.0};
    std::optional<double> value;
    if (!ReadEnvironmentNumber("CURVES_SHOWN_FD", kRule, &value, error))
        return false;
    *fd = value ? int(*value) : -1;
    return true;
}

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The SDL video drivers to try, in SDL's own order of preference.  Naming
// them keeps SDL from falling back to a driver that takes over the console
// (kmsdrm) when there is no desktop.  Empty when the user chose a driver in
// SDL_VIDEODRIVER: SDL reads it itself.
bool ChooseDrivers(std::vector<std::string>* drivers, std::string* error)
{
    if (IsSet("SDL_VIDEODRIVER"))
        return true;
    if (IsSet("DISPLAY"))
        drivers->push_back("x11");
    if (IsSet("WAYLAND_DISPLAY"))
        drivers->push_back("wayland");
    if (drivers->empty()) {
        *error = "no X11 or Wayland display: DISPLAY and WAYLAND_DISPLAY are not set";
        return false;
    }
    return true;
}

// The kit's button for SDL's, or none for a button it does not know.
std::optional<Button> ButtonOf(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return Button::kPrimary;
    case SDL_BUTTON_RIGHT:
        return Button::kSecondary;
    case SDL_BUTTON_MIDDLE:
        return Button::kTertiary;
    case SDL_BUTTON_X1:
        return Button::kFourth;
    case SDL_BUTTON_X2:
        return Button::kFifth;
    default:
        return std::nullopt;
    }
}

// Whether the display thread will look at its windows again without being
// woken: the display's half of a handshake with the windows' threads, whose
// half is WindowShared::FirstChange() (kit/src/ThreadShared.h).  A window's
// thread stores its `changed` flag and then asks NeedsWaking(); the display
// thread, before it sleeps for good, stores that it is no longer looking
// and then reads the windows' flags.  Both sides use sequentially
// consistent operations, so one of the two sees the other: no change is
// left unshown, and a display that looks again anyway is never woken.
class Lookout {
public:
    // The display thread, awake or about to sleep only until the next
    // refresh: it looks at every window before it sleeps for good.
    void Awake() { looking_.store(true, std::memory_order_relaxed); }
    // The display thread, about to sleep until something happens: false
    // when a window has changed meanwhile (`changed` says whether any
    // has), and then it must look again instead.
    template <class Changed>
    bool MaySleep(Changed changed)
    {
        looking_.store(false, std::memory_order_seq_cst);
        return !changed();
    }
    // A window's thread, after its first change since the display last
    // read it.
    bool NeedsWaking() const { return !looking_.load(std::memory_order_seq_cst); }

private:
    std::atomic<bool> looking_{true};
};

class SdlDisplay final : public Display {
public:
    SdlDisplay(int forced_scale, int shown_fd)
        : forced_scale_(forced_scale), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), shown_fd_(shown_fd)
    {
    }
    ~SdlDisplay() override
    {
        Stop();
        if (wake_fd_ >= 0)
            close(wake_fd_);
    }

    // Starts the display thread and waits until it has SDL's video up, or
    // knows why not.
    bool Start(std::vector<std::string> drivers, std::string* error)
    {
        std::promise<std::string> started;
        std::future<std::string> result = started.get_future();
        // Under a tight limit on the address space there may be no room for
        // the thread's stack.
        try {
            thread_ = std::thread([this, drivers = std::move(drivers), started = std::move(started)]() mutable {
                Run(drivers, std::move(started));
            });
        } catch (const std::system_error& failure) {
            *error = "cannot start the display's thread: " + failure.code().message();
            return false;
        }
        *error = result.get();
        if (error->empty())
            return true;
        thread_.join();
        return false;
    }

    // The showing thread, before the window's thread starts.
    void Attach(const DisplayedWindow& window) override
    {
        window.WakeWhenChanged([this] { WakeForChange(); });
        Command command{window, {}, false};
        command.placement.title = window.Title();
        command.placement.frame = window.Frame();
        window.CanvasSize(&command.placement.width, &command.placement.height);
        command.placement.resizable = window.Resizable();
        Queue(std::move(command));
    }

    // Any thread, also after Stop().
    void Detach(const DisplayedWindow& window) override { Queue(Command{window, {}, true}); }

    // Any thread but the display thread's own; idempotent.
    void Stop() override
    {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            thread.swap(thread_);
        }
        Wake();
        if (!thread.joinable())
            return;
        // Only an exit() from inside SDL (a lost X connection) gets here in
        // the display thread itself; it cannot wait for itself.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
            return;
        }
        thread.join();
    }

private:
    // A window to open, or one that went away.
    struct Command {
        DisplayedWindow window;
        SdlWindow::Placement placement;
        bool gone = false;
    };

    // Input that found its window's queue full, kept in order until there
    // is room.
    struct Unsent {
        uint32_t window;
        Input input;
    };

    void Queue(Command command)
    {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            commands_.push_back(std::move(command));
        }
        Wake();
    }

    // Any thread: one wake-up event waits in SDL's queue at most.  The
    // display thread's flag says whether SDL is up, under mutex_, so that
    // nobody pushes into SDL's queue while it is shut down.
    void Wake()
    {
        if (wake_pending_.exchange(true))
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
        // On X11 SDL's own wake-up would be sent to a window, which may be
        // going; the eventfd is enough there.
        std::lock_guard lock(mutex_);
        if (!sdl_up_ || x11_)
            return;
        SDL_Event event{};
        event.type = wake_event_;
        Sdl().SDL_PushEvent(&event);
    }

    // The display thread: the next event, waiting at most `timeout`
    // milliseconds (-1: for ever).  SDL's queue is emptied first, which
    // reads everything the X connection holds, so that a connection with
    // nothing to read means no event is waiting.
    bool NextEvent(SDL_Event* event, int timeout)
    {
        if (Sdl().SDL_PollEvent(event))
            return true;
        int fd = -1;
        if (!windows_.empty())
            fd = wayland_ != nullptr ? WaylandPrepareToWait(wayland_) : X11ConnectionOf(windows_.front()->Native());
        if (fd < 0 || wake_fd_ < 0 || wayland_lost_)
            return Sdl().SDL_WaitEventTimeout(event, timeout < 0 ? 50 : timeout) != 0;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (poll(fds, 2, timeout) > 0 && fds[1].revents) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
            wake_pending_.store(false);
        }
        return Sdl().SDL_PollEvent(event);
    }

    // A window's thread, when it draws for the first time since the display
    // last read its canvas, whether it goes on drawing or not.
    void WakeForChange()
    {
        if (lookout_.NeedsWaking())
            Wake();
    }

    // The display thread from here on.

    void Run(const std::vector<std::string>& drivers, std::promise<std::string> started)
    {
        pthread_setname_np(pthread_self(), "curves-display");
        std::string error;
        const bool up = SetUp(drivers, &error);
        started.set_value(error);
        if (!up)
            return;
        SDL_Event event;
        while (TakeCommands()) {
            lookout_.Awake();
            const bool backed_up = !SendUnsent();
            int timeout = PresentDue();
            // A window drawing since an input is looked at now and then.
            if (const auto look = drawing_.Look(Clock::now())) {
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*look - Clock::now()).count();
                const int ms = int(std::clamp<long long>(wait, 1, 1000));
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
            if (timeout < 0 && !backed_up && !lookout_.MaySleep([this] { return AnyNeedsPresent(); }))
                timeout = 0;
            // SDL wakes a sleeping display through one of its windows; once
            // the X server has refused a request, that window may be gone,
            // so the display looks for a stop now and then instead.
            if (timeout < 0 && (X11Failed() || wayland_lost_))
                timeout = 50;
            if (timeout >= 0)
                lookout_.Awake();
            if (backed_up) {
                // Taking no events while a window has no room for them.
                std::this_thread::sleep_for(std::chrono::milliseconds(timeout < 0 ? 4 : std::min(timeout, 4)));
                continue;
            }
            const bool got = NextEvent(&event, timeout);
            if (wayland_ != nullptr && !wayland_lost_ && WaylandFailed(wayland_))
                LoseWayland();
            if (!got)
                continue;
            // Everything that has come in, but only so much at once: a
            // flood of motion must not hold back presenting.
            int taken = 0;
            do
                Translate(event);
            while (++taken < 1024 && unsent_.empty() && Sdl().SDL_PollEvent(&event));
        }
        TearDown();
    }

    // SDL's video, the hints for the driver it found, and what the display
    // needs of it from then on.  False with the reason when SDL cannot start.
    bool SetUp(const std::vector<std::string>& drivers, std::string* error)
    {
        if (!InitVideo(drivers, error))
            return false;
        const char* driver = Sdl().SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) {
            x11_ = true;
            CatchX11Errors();
            // The kit draws every pixel; a GL renderer would only copy them,
            // at the cost of a GL context and its threads.  Other drivers
            // have no framebuffer of their own and keep SDL's default.
            Sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        Sdl().SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        Sdl().SDL_StopTextInput();
        wake_event_ = Sdl().SDL_RegisterEvents(1);
        icon_ = LoadProgramIcon();
        refresh_ = RefreshPeriod();
        next_present_ = Clock::now();
        std::lock_guard lock(mutex_);
        sdl_up_ = true;
        return true;
    }

    // The compositor went away (or refused a request): the program quits in
    // order with status 1, and the display opens no more windows, since
    // SDL would wait for ever for a compositor to show them.
    void LoseWayland()
    {
        wayland_lost_ = true;
        std::fprintf(stderr, "curves: lost the connection to the Wayland compositor\n");
        std::fflush(stderr);
        RequestExit(1);
    }

    void TearDown()
    {
        saves_.Finish();
        {
            std::lock_guard lock(mutex_);
            sdl_up_ = false;
        }
        windows_.clear();
        if (icon_)
            Sdl().SDL_FreeSurface(icon_);
        if (!X11Failed())
            Sdl().SDL_Quit();
    }

    // Presents every window that has something to show, once per refresh
    // and no sooner than its last present allows (SdlWindow::NotBefore()):
    // the milliseconds until the display should look again, or -1 when
    // nothing waits to be shown.
    int PresentDue()
    {
        Clock::time_point now = Clock::now();
        bool presented = false;
        std::optional<Clock::time_point> next;
        for (auto& window : windows_) {
            if (!window->NeedsPresent())
                continue;
            if (now >= next_present_ && now >= window->NotBefore()) {
                const bool changed = window->Window().Changed();
                window->Present();
                if (changed) {
                    saves_.Presented(window->Window());
                    drawing_.Shown(window->Window());
                }
                presented = true;
            } else {
                const Clock::time_point at = std::max(next_present_, window->NotBefore());
                next = next ? std::min(*next, at) : at;
            }
        }
        if (presented) {
            now = Clock::now();
            next_present_ = now + refresh_;
            // After a present, look again at the next refresh in case the
            // windows go on drawing.
            next = next ? std::min(*next, next_present_) : next_present_;
        }
        if (!next)
            return -1;
        return std::max(1, int(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count()));
    }

    bool AnyNeedsPresent() const
    {
        return std::any_of(windows_.begin(), windows_.end(), [](const auto& window) { return window->NeedsPresent(); });
    }

    bool InitVideo(const std::vector<std::string>& drivers, std::string* error)
    {
        // The kit keeps the process's signals, never quits on its own when
        // a window closes, and is a desktop program, not a game: the screen
        // saver stays on and the compositor stays in charge.
        Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        Sdl().SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        Sdl().SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        Sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // A click that activates a window is a click like any other.
        Sdl().SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (IsSet("WAYLAND_DISPLAY"))
            QuietWayland();
        if (drivers.empty()) {
            const char* chosen = std::getenv("SDL_VIDEODRIVER");
            if (std::strcmp(chosen, "wayland") == 0 && !WaylandHasSeat(error)) {
                *error = "SDL cannot start its video: " + *error;
                return false;
            }
            if (Sdl().SDL_Init(SDL_INIT_VIDEO) == 0)
                return true;
            *error = std::string("SDL cannot start its video: ") + Sdl().SDL_GetError();
            return false;
        }
        std::string reasons;
        for (const std::string& driver : drivers) {
            const bool x11 = driver == "x11";
            // SDL 2.26 crashes in its start-up on a compositor without a
            // seat.
            std::string reason;
            if (x11 || WaylandHasSeat(&reason)) {
                Sdl().SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
                if (Sdl().SDL_Init(SDL_INIT_VIDEO) == 0)
                    return true;
                reason = Sdl().SDL_GetError();
                if (const std::string wayland = LastWaylandMessage(); !x11 && !wayland.empty())
                    reason += ": " + wayland;
            }
            const char* where = std::getenv(x11 ? "DISPLAY" : "WAYLAND_DISPLAY");
            reasons += (reasons.empty() ? "" : "; ") + reason + " (" + (x11 ? "DISPLAY=" : "WAYLAND_DISPLAY=") +
                       (where ? where : "") + ")";
        }
        *error = "SDL cannot start its video: " + reasons;
        return false;
    }

    // One present per refresh of the first screen; 60 Hz when SDL does not
    // know the rate (Xvfb, some drivers).
    static Clock::duration RefreshPeriod()
    {
        SDL_DisplayMode mode;
        int hz = 60;
        if (Sdl().SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate >= 24 && mode.refresh_rate <= 500)
            hz = mode.refresh_rate;
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    }

    // False once the display is stopping.
    bool TakeCommands()
    {
        std::vector<Command> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return false;
            commands.swap(commands_);
        }
        for (Command& command : commands) {
            if (command.gone) {
                saves_.EndRecording(command.window);
                drawing_.Forget(command.window);
                std::erase_if(windows_, [&](const auto& window) { return window->Window() == command.window; });
                continue;
            }
            // SDL would wait for ever for the compositor to show it.
            if (wayland_lost_)
                continue;
            std::string error;
            auto window = SdlWindow::Open(command.window, command.placement, forced_scale_, icon_, &error);
            if (!window) {
                std::fprintf(stderr, "curves: cannot show the window \"%s\": %s\n",
                             Printable(command.placement.title).c_str(), Printable(error).c_str());
                std::fflush(stderr);
                RequestExit(1);
                continue;
            }
            if (wayland_ == nullptr)
                wayland_ = WaylandDisplayOf(window->Native());
            windows_.push_back(std::move(window));
            if (shown_fd_ >= 0) {
                [[maybe_unused]] const ssize_t n = write(shown_fd_, "shown\n", 6);
                close(shown_fd_);
                shown_fd_ = -1;
            }
        }
        return true;
    }

    SdlWindow* Find(Uint32 id) const
    {
        for (const auto& window : windows_)
            if (window->Id() == id)
                return window.get();
        return nullptr;
    }

    SdlWindow* FindX11(unsigned long x11_window) const
    {
        for (const auto& window : windows_)
            if (x11_window != 0 && window->X11Window() == x11_window)
                return window.get();
        return nullptr;
    }

    // Input for a window, in order: straight to its queue, or kept behind
    // what is unsent already.
    void Send(SdlWindow* window, const Input& input)
    {
        if (unsent_.empty() && window->Window().Send(input, false) != Sent::kFull)
            return;
        unsent_.push_back({window->Id(), input});
    }

    // Posts what is unsent, in order, as far as the windows have room; true
    // when nothing is left unsent.
    bool SendUnsent()
    {
        while (!unsent_.empty()) {
            const Unsent& unsent = unsent_.front();
            if (SdlWindow* window = Find(unsent.window))
                if (window->Window().Send(unsent.input, false) == Sent::kFull)
                    return false;
            unsent_.pop_front();
        }
        return true;
    }

    // What X11 says of a key before SDL reports it.  The keys down as a
    // window gains the focus were pressed for something else (a Ctrl+W that
    // closed another window, say): the X server repeats them to the new
    // window, and SDL, which never saw them pressed, reports each repeat as
    // a press.  Such a key does nothing until it has been released.
    void Keys(const X11Keys& keys)
    {
        switch (keys.kind) {
        case X11Keys::Kind::kDownAtFocus:
            keys_down_at_focus_ = keys.down;
            break;
        case X11Keys::Kind::kPress:
            // The window of the key, and whether it is one of those, for the
            // SDL_KEYDOWN that comes next.
            key_window_ = keys.window;
            key_down_at_focus_ = keys_down_at_focus_.test(keys.code);
            break;
        case X11Keys::Kind::kRelease:
            keys_down_at_focus_.reset(keys.code);
            break;
        }
    }

    static void ChangeRate(const DisplayedWindow& window, double rate)
    {
        if (rate == window.Rate())
            return;
        window.SetRate(rate);
        SayRate(rate);
    }

    // Keys go to no hook: the programs have none.  With Ctrl, the few the
    // desktop expects of a window, pressed while it has the focus.
    void Key(const SDL_KeyboardEvent& key)
    {
        SdlWindow* window = key.windowID != 0 ? Find(key.windowID) : FindX11(key_window_);
        if (std::exchange(key_down_at_focus_, false) || window == nullptr || !(key.keysym.mod & KMOD_CTRL))
            return;
        const DisplayedWindow& shown = window->Window();
        switch (key.keysym.sym) {
        case SDLK_w:  // as the close box
            if (!key.repeat) {
                drawing_.Forget(shown);
                Send(window, Input::Close());
            }
            break;
        case SDLK_q:  // as another program's quit request
            if (!key.repeat) {
                drawing_.ForgetAll();
                AskApplicationToQuit();
            }
            break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: {
            const double rate = shown.Rate();
            // Never below the least, nor faster from a rate below it.
            ChangeRate(shown, rate > 0 ? std::max(rate / 2, std::min(rate, kLeastRate)) : kFirstSlowRate);
            break;
        }
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            if (const double rate = shown.Rate(); rate > 0)
                ChangeRate(shown, std::min(rate * 2, kMostRate));
            break;
        case SDLK_0:
        case SDLK_KP_0:
            ChangeRate(shown, 0);
            break;
        case SDLK_s:  // the view as a picture; with Shift, the figure's growth
            if (key.repeat)
                break;
            if (key.keysym.mod & KMOD_SHIFT)
                saves_.ToggleRecording(shown);
            else
                saves_.SavePicture(shown);
            break;
        default:
            if (const int speed = SpeedOfKey(key.keysym.sym); speed >= 0)
                ChangeRate(shown, double(kSpeeds[speed]));
            break;
        }
    }

    // Every native event the kit cares about becomes a system message to
    // the window it happened in.
    void Translate(const SDL_Event& event)
    {
        if (event.type == wake_event_) {
            wake_pending_.store(false);
            return;
        }
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const std::optional<Button> button = ButtonOf(event.button.button);
            SdlWindow* window = Find(event.button.windowID);
            if (window == nullptr || !button)
                break;
            const Point where = window->ToView(event.button.x, event.button.y);
            const Input input = event.type == SDL_MOUSEBUTTONDOWN ? Input::Press(where, *button)
                                                                  : Input::Release(where, *button);
            saves_.Sent(window->Window(), input);
            Send(window, input);
            drawing_.Sent(window->Window(), Clock::now());
            break;
        }
        case SDL_MOUSEMOTION: {
            SdlWindow* window = Find(event.motion.windowID);
            if (window == nullptr)
                break;
            Send(window, Input::Move(window->ToView(event.motion.x, event.motion.y)));
            break;
        }
        case SDL_KEYDOWN:
            Key(event.key);
            break;
        case SDL_WINDOWEVENT: {
            SdlWindow* window = Find(event.window.windowID);
            if (window == nullptr)
                break;
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                // The close box, or the window manager's WM_DELETE_WINDOW.
                drawing_.Forget(window->Window());
                Send(window, Input::Close());
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                const Input resize = window->SizeChanged(event.window.data1, event.window.data2);
                // Every frame of a recording has the size of the first.
                int32_t width = 0, height = 0;
                window->Window().CanvasSize(&width, &height);
                if (int32_t(std::floor(resize.area.right)) + 1 != width ||
                    int32_t(std::floor(resize.area.bottom)) + 1 != height)
                    saves_.EndRecording(window->Window());
                Send(window, resize);
                break;
            }
            case SDL_WINDOWEVENT_EXPOSED:
                // Without X11's rectangles (Wayland) nothing was lost:
                // the window is only shown again.
                if (window->X11Window() == 0)
                    window->ShowAgain();
                break;
            default:
                break;
            }
            break;
        }
        case SDL_SYSWMEVENT: {
            if (event.syswm.msg == nullptr)
                break;
            if (X11Keys keys; X11KeysOf(*event.syswm.msg, &keys)) {
                Keys(keys);
                break;
            }
            // X11 says what part of a window it lost: exactly that part is
            // erased.
            Exposure exposure;
            if (!ExposureOf(*event.syswm.msg, &exposure))
                break;
            SdlWindow* window = FindX11(exposure.window);
            if (window == nullptr)
                break;
            std::vector<Input> updates;
            window->Exposed(exposure.rect, exposure.last, &updates);
            for (const Input& update : updates)
                Send(window, update);
            break;
        }
        default:
            // The wheel and SDL_QUIT mean nothing to the kit: a program quits
            // through its windows' close boxes.
            break;
        }
    }

    const int forced_scale_;  // 0: chosen from the screen
    const int wake_fd_;

    std::mutex mutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    bool sdl_up_ = false;
    bool x11_ = false;  // written before sdl_up_ is set
    std::thread thread_;
    std::atomic<bool> wake_pending_{false};
    Lookout lookout_;
    Uint32 wake_event_ = 0;  // written before sdl_up_ is set

    // The display thread only.
    Clock::duration refresh_{};
    Clock::time_point next_present_{};
    std::vector<std::unique_ptr<SdlWindow>> windows_;
    std::deque<Unsent> unsent_;
    DrawingWatch drawing_{LineName()};
    int shown_fd_;  // CURVES_SHOWN_FD until the first window is shown, then -1
    SDL_Surface* icon_ = nullptr;
    unsigned long key_window_ = 0;         // the X window of the last key press
    bool key_down_at_focus_ = false;       // that key was down when the focus came
    std::bitset<256> keys_down_at_focus_;  // X key codes down since before the focus
    wl_display* wayland_ = nullptr;        // SDL's connection, once a window is on Wayland
    bool wayland_lost_ = false;            // the compositor went away
    SdlSaves saves_;                       // the pictures and recordings of Ctrl+S and Ctrl+Shift+S
};

}  // namespace

std::unique_ptr<Display> OpenSdlDisplay(std::string* error)
{
    // A line on a standard error that is a pipe nobody reads any more (a
    // pace key's) fails instead of killing the program, as on the headless
    // display; a server connection that breaks is told by SDL and the kit.
    std::signal(SIGPIPE, SIG_IGN);
    int scale = 0;
    int shown_fd = -1;
    std::vector<std::string> drivers;
    std::unique_ptr<SdlDisplay> display;
    NameWindowClass();
    if (!ReadScale(&scale, error) || !ReadShownFd(&shown_fd, error) || !ChooseDrivers(&drivers, error) ||
        !LoadSdl(error) ||
        !(display = std::make_unique<SdlDisplay>(scale, shown_fd))->Start(std::move(drivers), error)) {
        *error += " (set CURVES_DISPLAY=headless to run without a screen)";
        return nullptr;
    }
    return display;
}

}  // namespace kit
