// The real screen, through SDL2.
//
// One display thread makes every SDL call there is: SDL_Init, the windows,
// the events, the rendering, SDL_Quit.  Other threads talk to it through a
// small queue of commands that it takes at every tick; they never wait for
// it, so a window whose hook shows another window cannot deadlock against a
// display thread that waits for that window's lock.
//
// The thread ticks once per refresh of the screen.  Between ticks it sleeps
// in SDL_WaitEventTimeout and turns native events into messages as they
// come; at each tick it takes the commands and presents every window whose
// canvas changed.  A window that stops drawing therefore shows its last
// drawing at the next tick, with no input needed.
#include "SdlDisplay.h"

#include "../../src/DisplayContract.h"
#include "SdlWindow.h"
#include "SdlX11.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include <SDL.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

// CURVES_SCALE forces the number of window units per canvas pixel.
constexpr int kMaxForcedScale = 8;

bool ParseScale(const char* text, int* scale, std::string* error)
{
    *scale = 0;
    if (text == nullptr || *text == '\0')
        return true;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > kMaxForcedScale) {
        *error = "CURVES_SCALE must be a whole number from 1 to " + std::to_string(kMaxForcedScale) + ", not \"" +
                 text + "\"";
        return false;
    }
    *scale = int(value);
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

int32 ButtonBit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT:
        return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE:
        return B_TERTIARY_MOUSE_BUTTON;
    case SDL_BUTTON_X1:
        return 0x08;
    case SDL_BUTTON_X2:
        return 0x10;
    default:
        return 0;
    }
}

int32 ButtonsFrom(Uint32 state)
{
    int32 buttons = 0;
    for (Uint8 button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_X2; ++button)
        if (state & SDL_BUTTON(button))
            buttons |= ButtonBit(button);
    return buttons;
}

class SdlDisplay final : public Display {
public:
    explicit SdlDisplay(int forced_scale) : forced_scale_(forced_scale) {}
    ~SdlDisplay() override { Stop(); }

    // Starts the display thread and waits until it has SDL's video up, or
    // knows why not.
    bool Start(std::vector<std::string> drivers, std::string* error)
    {
        std::promise<std::string> started;
        std::future<std::string> result = started.get_future();
        thread_ = std::thread([this, drivers = std::move(drivers), started = std::move(started)]() mutable {
            Run(drivers, std::move(started));
        });
        *error = result.get();
        if (error->empty())
            return true;
        thread_.join();
        return false;
    }

    // The showing thread, before the window's thread starts: nothing else
    // touches the window yet, so its title, frame and canvas are read here
    // without its lock.
    void Attach(const DisplayedWindow& window) override
    {
        Command command{window, {}, false};
        command.placement.title = window.Title();
        command.placement.frame = window.Frame();
        window.CanvasSize(&command.placement.width, &command.placement.height);
        command.placement.resizable = window.Resizable();
        Queue(std::move(command));
    }

    // Any thread, also after Stop().
    void Detach(const DisplayedWindow& window) override
    {
        Command command{window, {}, false};
        command.gone = true;
        Queue(std::move(command));
    }

    // Any thread but the display thread's own; idempotent.
    void Stop() override
    {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            thread.swap(thread_);
        }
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

    void Queue(Command command)
    {
        std::lock_guard lock(mutex_);
        if (!stopping_)
            commands_.push_back(std::move(command));
    }

    // The display thread from here on.

    void Run(const std::vector<std::string>& drivers, std::promise<std::string> started)
    {
        pthread_setname_np(pthread_self(), "curves-display");
        std::string error;
        if (!InitVideo(drivers, &error)) {
            started.set_value(error);
            return;
        }
        if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
            CatchX11Errors();
        const Clock::duration period = RefreshPeriod();
        started.set_value(std::string());

        Clock::time_point tick = Clock::now();
        SDL_Event event;
        for (;;) {
            Clock::time_point now = Clock::now();
            if (now >= tick) {
                if (!TakeCommands())
                    break;
                for (auto& window : windows_)
                    window->Present();
                tick += period;
                if (tick <= now)
                    tick = now + period;
            }
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(tick - Clock::now()).count();
            const bool got = wait > 0 ? SDL_WaitEventTimeout(&event, int(wait)) != 0 : SDL_PollEvent(&event) != 0;
            if (!got)
                continue;
            // Everything that has come in, but not past the tick: a flood
            // of motion must not hold back presenting.
            do
                Translate(event);
            while (Clock::now() < tick && SDL_PollEvent(&event));
        }
        windows_.clear();
        if (!X11Failed())
            SDL_Quit();
    }

    bool InitVideo(const std::vector<std::string>& drivers, std::string* error)
    {
        // The kit keeps the process's signals, never quits on its own when
        // a window closes, and is a desktop program, not a game: the screen
        // saver stays on and the compositor stays in charge.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // A click that activates a window is a click like any other.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (drivers.empty()) {
            if (SDL_Init(SDL_INIT_VIDEO) == 0)
                return true;
            *error = std::string("SDL cannot start its video: ") + SDL_GetError();
            return false;
        }
        std::string reasons;
        for (const std::string& driver : drivers) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
            if (SDL_Init(SDL_INIT_VIDEO) == 0)
                return true;
            const char* where = std::getenv(driver == "x11" ? "DISPLAY" : "WAYLAND_DISPLAY");
            reasons += (reasons.empty() ? "" : "; ") + std::string(SDL_GetError()) + " (" +
                       (driver == "x11" ? "DISPLAY=" : "WAYLAND_DISPLAY=") + (where ? where : "") + ")";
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
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate >= 24 && mode.refresh_rate <= 500)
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
                std::erase_if(windows_, [&](const auto& window) { return window->Window() == command.window; });
                continue;
            }
            std::string error;
            auto window = SdlWindow::Open(command.window, command.placement, forced_scale_, &error);
            if (!window) {
                std::fprintf(stderr, "curves: cannot show the window \"%s\": %s\n",
                             command.placement.title.c_str(), error.c_str());
                std::fflush(stderr);
                RequestExit(1);
                continue;
            }
            windows_.push_back(std::move(window));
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

    // Every native event the kit cares about becomes a system message to
    // the window it happened in; system messages are never refused, however
    // many messages of the program fill the window's queue.
    void Translate(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            const int32 bit = ButtonBit(event.button.button);
            buttons_ = down ? buttons_ | bit : buttons_ & ~bit;
            SdlWindow* window = Find(event.button.windowID);
            if (window == nullptr)
                break;
            BMessage message(down ? B_MOUSE_DOWN : B_MOUSE_UP);
            message.AddPoint("where", window->ToView(event.button.x, event.button.y));
            message.AddInt32("buttons", buttons_);
            if (down)
                message.AddInt32("clicks", event.button.clicks);
            window->Post(message);
            break;
        }
        case SDL_MOUSEMOTION: {
            buttons_ = ButtonsFrom(event.motion.state);
            SdlWindow* window = Find(event.motion.windowID);
            if (window == nullptr)
                break;
            BMessage message(B_MOUSE_MOVED);
            message.AddPoint("where", window->ToView(event.motion.x, event.motion.y));
            message.AddInt32("buttons", buttons_);
            window->Post(message);
            break;
        }
        case SDL_WINDOWEVENT: {
            SdlWindow* window = Find(event.window.windowID);
            if (window == nullptr)
                break;
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                // The close box, or the window manager's WM_DELETE_WINDOW.
                window->Post(BMessage(B_QUIT_REQUESTED));
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                window->SizeChanged(event.window.data1, event.window.data2);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                window->Exposed(Clock::now());
                break;
            default:
                break;
            }
            break;
        }
        default:
            // Keys, the wheel and SDL_QUIT mean nothing to the kit: a program
            // quits through its windows' close boxes.
            break;
        }
    }

    const int forced_scale_;  // 0: chosen from the screen

    std::mutex mutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    std::thread thread_;

    // The display thread only.
    std::vector<std::unique_ptr<SdlWindow>> windows_;
    int32 buttons_ = 0;
};

}  // namespace

std::unique_ptr<Display> OpenSdlDisplay(std::string* error)
{
    int scale = 0;
    std::vector<std::string> drivers;
    std::unique_ptr<SdlDisplay> display;
    if (!ParseScale(std::getenv("CURVES_SCALE"), &scale, error) || !ChooseDrivers(&drivers, error) ||
        !(display = std::make_unique<SdlDisplay>(scale))->Start(std::move(drivers), error)) {
        *error += " (set CURVES_DISPLAY=headless to run without a screen)";
        return nullptr;
    }
    return display;
}

}  // namespace kit
