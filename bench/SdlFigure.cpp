// A curve-dots figure on the SDL display under Xvfb against the same figure
// on the headless display, timed the same way: by watching the window's
// thread from outside.  Every 200 microseconds the driver reads each
// thread's time on the CPU from /proc/PID/task/TID/schedstat; the figure is
// the longest stretch in which one thread kept running, from the first
// sample that saw it run to the last.  The press comes from the script on
// the headless display and from a real click (xdotool) on the X server.
#include "Bench.h"
#include "Child.h"
#include "Steps.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A thread that did not run for this long has ended its stretch.
constexpr auto kQuiet = 50ms;
constexpr auto kSample = 200us;
constexpr auto kPatience = 20s;

std::optional<uint64_t> CpuNanoseconds(pid_t pid, const std::string& tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/schedstat");
    uint64_t ns = 0;
    if (in >> ns)
        return ns;
    return std::nullopt;
}

struct Stretch {
    double seconds = 0;
    std::string error;
};

// Watches the threads of `pid` until one has run for a stretch and then
// stayed quiet for kQuiet, or the process has ended; the longest stretch's
// length in seconds, or an error.
Stretch WatchBusiestStretch(pid_t pid)
{
    struct Track {
        uint64_t cpu = 0;
        std::optional<Clock::time_point> first, last;  // of the current stretch
    };
    std::map<std::string, Track> tracks;
    double longest = 0;
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
        const auto now = Clock::now();
        bool done = false;
        DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
        if (dir == nullptr)
            break;  // the process has ended and been reaped
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const auto cpu = CpuNanoseconds(pid, entry->d_name);
            if (!cpu)
                continue;
            Track& t = tracks[entry->d_name];
            if (*cpu != t.cpu) {
                if (!t.first)
                    t.first = now;
                t.last = now;
            } else if (t.last && now - *t.last > kQuiet) {
                const double seconds = std::chrono::duration<double>(*t.last - *t.first).count();
                longest = std::max(longest, seconds);
                t.first.reset();
                t.last.reset();
                // A figure takes a good part of a second; start-up does not.
                done = done || longest > 0.1;
            }
            t.cpu = *cpu;
        }
        closedir(dir);
        if (done)
            break;
        if (now > deadline)
            return {0, "no thread ran for a whole figure within 20 s"};
        // The process has ended (it is left for the caller to reap).
        siginfo_t info{};
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            for (const auto& [tid, t] : tracks)
                if (t.first)
                    longest = std::max(longest, std::chrono::duration<double>(*t.last - *t.first).count());
            break;
        }
        std::this_thread::sleep_for(kSample);
    }
    if (longest <= 0.1)
        return {0, "the program ended before it drew a figure"};
    return {longest, ""};
}

// Xvfb on a display number of its own, for the whole run.
class XServer {
public:
    ~XServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // ":N", or an error.
    const std::string& Start(std::string* error)
    {
        if (!name_.empty() || !error_.empty()) {
            *error = error_;
            return name_;
        }
        std::string output;
        pid_ = SpawnReading({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                            "\n", 10s, &output, &error_);
        if (pid_ > 0 && output.empty())
            error_ = "Xvfb did not say which display it opened";
        if (error_.empty())
            name_ = ":" + output;
        *error = error_;
        return name_;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
};

XServer& Server()
{
    static XServer server;
    return server;
}

std::string FindWindow(const std::string& display, pid_t program, const std::string& title, std::string* error)
{
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        std::string id;
        std::string failed;
        const pid_t search = SpawnReading({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                                          {"DISPLAY=" + display}, "", 5s, &id, &failed);
        if (search > 0)
            waitpid(search, nullptr, 0);
        if (!failed.empty()) {
            *error = failed;
            return "";
        }
        if (const size_t end = id.find('\n'); end != std::string::npos)
            id.resize(end);
        if (!id.empty())
            return id;
        if (waitpid(program, nullptr, WNOHANG) == program) {
            *error = "curve-dots ended before its window appeared";
            return "";
        }
        std::this_thread::sleep_for(20ms);
    }
    *error = "no window titled \"" + title + "\" appeared";
    return "";
}

void OnSdl(benchmark::State& state)
{
    std::string error;
    const std::string display = Server().Start(&error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const pid_t pid = SpawnProgram("curve-dots", {"DISPLAY=" + display}, &error);
        if (pid <= 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        const std::string window = FindWindow(display, pid, "Vell 2", &error);
        Stretch stretch;
        if (error.empty() &&
            RunCommand({"xdotool", "mousemove", "--window", window, "30", "40", "click", "1"}, {"DISPLAY=" + display},
                       &error))
            stretch = WatchBusiestStretch(pid);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (error.empty())
            error = stretch.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(stretch.seconds);
    }
    CountSteps(state, double(kFigureSteps));
}

void OnHeadless(benchmark::State& state)
{
    const std::string script = WriteScratch("watched.script", "press 30 40\nwait idle 600\nclose\n");
    for (auto _ : state) {
        std::string error;
        const pid_t pid = SpawnProgram("curve-dots", {"CURVES_DISPLAY=headless", "CURVES_SCRIPT=" + script}, &error);
        if (pid <= 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        Stretch stretch = WatchBusiestStretch(pid);
        int status = 0;
        waitpid(pid, &status, 0);
        if (stretch.error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            stretch.error = "curve-dots did not end with status 0";
        if (!stretch.error.empty()) {
            state.SkipWithError(stretch.error.c_str());
            break;
        }
        state.SetIterationTime(stretch.seconds);
    }
    CountSteps(state, double(kFigureSteps));
}

}  // namespace

BENCHMARK(OnSdl)->Name("watched/dots_sdl")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OnHeadless)->Name("watched/dots_headless")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace bench
