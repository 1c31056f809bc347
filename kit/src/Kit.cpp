#include "Kit.h"

#include <AppDefs.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

namespace {

struct ProcessState {
    std::mutex mutex;
    std::unique_ptr<Display> display;
    std::shared_ptr<LooperShared> app;
    std::vector<std::weak_ptr<WindowShared>> windows;
    std::vector<std::thread> threads;
    std::atomic<int> exit_status{0};
};

ProcessState& Process()
{
    static ProcessState state;
    return state;
}

// A descriptor the kit opens (a pipe, a file, the X server's socket) must
// never land on standard input, output or error when the program was started
// with one of them closed: a closed one is opened on /dev/null, for reading
// only, so that standard input reads as empty and a write to standard output
// fails instead of going somewhere else.
void GuardStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
}

std::unique_ptr<Display> OpenDisplay()
{
    GuardStandardDescriptors();
    const std::span<const DisplayBackend> backends = DisplayBackends();
    const char* name = std::getenv("CURVES_DISPLAY");
    for (const DisplayBackend& backend : backends) {
        if (name == nullptr ? &backend != &backends.front() : std::strcmp(name, backend.name) != 0)
            continue;
        std::string error;
        std::unique_ptr<Display> display = backend.open(&error);
        if (!display)
            EndProcess("cannot open the display: " + error);
        return display;
    }
    std::string names;
    for (size_t n = 0; n < backends.size(); ++n)
        names += std::string(n == 0 ? "" : n + 1 == backends.size() ? " or " : ", ") + backends[n].name;
    EndProcess("unknown display \"" + std::string(name) + "\" in CURVES_DISPLAY (use " + names + ")");
}

}  // namespace

void EndProcess(const std::string& why)
{
    std::fprintf(stderr, "curves: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

double MessageRate()
{
    static const double rate = [] {
        static constexpr NumberRule kRule{"a number of messages a second, 0 or more", false, 0.0, HUGE_VAL};
        std::optional<double> value;
        std::string error;
        if (!ReadEnvironmentNumber("CURVES_RATE", kRule, &value, &error))
            EndProcess(error);
        return value.value_or(0.0);
    }();
    return rate;
}

Display& TheDisplay()
{
    ProcessState& process = Process();
    std::lock_guard lock(process.mutex);
    if (!process.display)
        process.display = OpenDisplay();
    return *process.display;
}

void SetApplication(std::shared_ptr<LooperShared> app)
{
    ProcessState& process = Process();
    std::lock_guard lock(process.mutex);
    process.app = std::move(app);
}

void AddWindow(const std::shared_ptr<WindowShared>& window)
{
    ProcessState& process = Process();
    std::lock_guard lock(process.mutex);
    process.windows.push_back(window);
}

void AdoptThread(std::thread thread)
{
    ProcessState& process = Process();
    std::lock_guard lock(process.mutex);
    process.threads.push_back(std::move(thread));
}

void RequestExit(int status)
{
    ProcessState& process = Process();
    int none = 0;
    process.exit_status.compare_exchange_strong(none, status);
    std::lock_guard lock(process.mutex);
    if (process.app)
        ForceQuit(*process.app);
}

void AskApplicationToQuit()
{
    ProcessState& process = Process();
    std::lock_guard lock(process.mutex);
    if (process.app)
        process.app->port.Post(B_QUIT_REQUESTED, Sender::kProgram);
}

int ExitStatus() { return Process().exit_status.load(); }

void Shutdown()
{
    ProcessState& process = Process();
    Display* display;
    {
        std::lock_guard lock(process.mutex);
        for (auto& weak : process.windows)
            if (auto window = weak.lock())
                ForceQuit(*window);
        process.windows.clear();
        display = process.display.get();
    }
    if (display)
        display->Stop();
    // Every window thread ends at its forced quit, but a thread may still
    // be adopted while the others end (a window shown from a hook that was
    // running), so join until no thread is left.
    std::vector<std::thread> threads;
    for (;;) {
        {
            std::lock_guard lock(process.mutex);
            threads.swap(process.threads);
        }
        if (threads.empty())
            break;
        for (auto& thread : threads)
            thread.join();
        threads.clear();
    }
}

}  // namespace kit
