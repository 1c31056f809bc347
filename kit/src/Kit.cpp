#include "Kit.h"

#include "../display/Display.h"

#include <AppDefs.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

namespace {

struct State {
    std::mutex mutex;
    std::unique_ptr<Display> display;
    std::shared_ptr<LooperCore> app;
    std::vector<std::weak_ptr<WindowCore>> windows;
    std::vector<std::thread> threads;
    std::atomic<int> exit_status{0};
};

State& Kit()
{
    static State state;
    return state;
}

[[noreturn]] void CannotOpen(const std::string& why)
{
    std::fprintf(stderr, "curves: cannot open the display: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

std::unique_ptr<Display> OpenDisplay()
{
    const char* name = std::getenv("CURVES_DISPLAY");
    std::string error;
    std::unique_ptr<Display> display;
    if (name == nullptr || std::strcmp(name, "sdl") == 0) {
        display = OpenSdlDisplay(&error);
        if (!display)
            CannotOpen(error + " (set CURVES_DISPLAY=headless to run without a screen)");
    } else if (std::strcmp(name, "headless") == 0) {
        display = OpenHeadlessDisplay(&error);
        if (!display)
            CannotOpen(error);
    } else {
        std::fprintf(stderr, "curves: unknown display \"%s\" in CURVES_DISPLAY (use sdl or headless)\n", name);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return display;
}

}  // namespace

double MessageRate()
{
    static const double rate = [] {
        const char* text = std::getenv("CURVES_RATE");
        if (text == nullptr || *text == '\0')
            return 0.0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (*end != '\0' || !(value >= 0) || !std::isfinite(value) || std::isspace(static_cast<unsigned char>(*text))) {
            std::fprintf(stderr, "curves: CURVES_RATE must be a number of messages a second, 0 or more, not \"%s\"\n",
                         text);
            std::fflush(stderr);
            std::_Exit(1);
        }
        return value;
    }();
    return rate;
}

Display& TheDisplay()
{
    State& kit = Kit();
    std::lock_guard lock(kit.mutex);
    if (!kit.display)
        kit.display = OpenDisplay();
    return *kit.display;
}

void SetApplication(std::shared_ptr<LooperCore> app)
{
    State& kit = Kit();
    std::lock_guard lock(kit.mutex);
    kit.app = std::move(app);
}

void AddWindow(std::shared_ptr<WindowCore> window)
{
    State& kit = Kit();
    std::lock_guard lock(kit.mutex);
    kit.windows.push_back(std::move(window));
}

void AdoptThread(std::thread thread)
{
    State& kit = Kit();
    std::lock_guard lock(kit.mutex);
    kit.threads.push_back(std::move(thread));
}

void RequestExit(int status)
{
    State& kit = Kit();
    int none = 0;
    kit.exit_status.compare_exchange_strong(none, status);
    std::lock_guard lock(kit.mutex);
    if (kit.app)
        ForceQuit(*kit.app);
}

int ExitStatus() { return Kit().exit_status.load(); }

void Shutdown()
{
    State& kit = Kit();
    std::vector<std::thread> threads;
    Display* display;
    {
        std::lock_guard lock(kit.mutex);
        for (auto& weak : kit.windows)
            if (auto window = weak.lock())
                ForceQuit(*window);
        kit.windows.clear();
        display = kit.display.get();
    }
    if (display)
        display->Stop();
    // A window that quits may not add threads now, but join in a loop anyway
    // in case one was shown while the others were ending.
    for (;;) {
        {
            std::lock_guard lock(kit.mutex);
            threads.swap(kit.threads);
        }
        if (threads.empty())
            break;
        for (auto& thread : threads)
            thread.join();
        threads.clear();
    }
}

}  // namespace kit
