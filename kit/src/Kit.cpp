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
    // A program with no BApplication (a plain BLooper of a program built on
    // the kit) never calls Shutdown(): its loopers end here, as the
    // process's statics are destroyed after main returns or at exit().
    ~ProcessState() { Shutdown(); }

    void Shutdown();

    std::mutex mutex;
    std::unique_ptr<Display> display;
    std::shared_ptr<LooperShared> app;
    // Every looper but the application's that has started its thread: the
    // windows and the plain loopers.
    std::vector<std::weak_ptr<LooperShared>> loopers;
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
    std::fprintf(stderr, "curves: %s\n", Printable(why).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

double MessageRate()
{
    static const double rate = [] {
        std::optional<double> value;
        std::string error;
        if (!ReadEnvironmentNumber("CURVES_RATE", kRateRule, &value, &error))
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

void AdoptThread(std::thread thread, const std::shared_ptr<LooperShared>& looper)
{
    ProcessState& process = Process();
    std::lock_guard lock(process.mutex);
    process.loopers.push_back(looper);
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

void Shutdown() { Process().Shutdown(); }

namespace {

void ProcessState::Shutdown()
{
    Display* shown;
    {
        std::lock_guard lock(mutex);
        for (auto& weak : loopers)
            if (auto looper = weak.lock())
                ForceQuit(*looper);
        loopers.clear();
        shown = display.get();
    }
    if (shown)
        shown->Stop();
    // Every looper's thread ends at its forced quit, but a thread may still
    // be adopted while the others end (a window shown from a hook that was
    // running, which the next round makes quit), so join until no thread is
    // left.  A looper's thread that ends the process itself (a hook that
    // calls exit()) cannot wait for its own end: it is let go.
    std::vector<std::thread> ending;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            for (auto& weak : loopers)
                if (auto looper = weak.lock())
                    ForceQuit(*looper);
            loopers.clear();
            ending.swap(threads);
        }
        if (ending.empty())
            break;
        for (auto& thread : ending)
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        ending.clear();
    }
}

}  // namespace

}  // namespace kit
