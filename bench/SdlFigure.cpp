// A curve-dots figure on the SDL display under Xvfb against the same figure
// on the headless display, timed the same way: by watching the window's
// thread from outside, as a user waits for it.  Every 200 microseconds the
// driver reads each thread's time on the CPU from
// /proc/PID/task/TID/schedstat.  The window's thread is the one that works
// most; the figure lasts from the first sample that saw it work on the
// press to the last before it stayed quiet, pauses included (the display
// takes the window's lock to present), and costs its time on the CPU in
// between.  The press comes from the script on the headless display and from
// a real click (xdotool) on the X server.
#include "Bench.h"
#include "Headless.h"
#include "Programs.h"
#include "Steps.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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

struct Watched {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds on the CPU
    std::string error;
};

// Watches the threads of `process` from now on until the busiest of them
// has worked for more than a tenth of a second and then stayed quiet for
// kQuiet, or the process has ended.
Watched WatchFigure(curves::test::Process& process)
{
    const pid_t pid = process.Pid();
    struct Track {
        uint64_t start = 0;  // on the CPU when the watch began
        uint64_t cpu = 0;
        std::optional<Clock::time_point> first, last;  // of its work since
    };
    std::map<std::string, Track> tracks;
    const auto deadline = Clock::now() + kPatience;
    bool started = false;
    for (;;) {
        const auto now = Clock::now();
        DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
        if (dir == nullptr)
            break;  // the process has ended and been reaped
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const auto cpu = CpuNanoseconds(pid, entry->d_name);
            if (!cpu)
                continue;
            auto [at, added] = tracks.try_emplace(entry->d_name);
            Track& t = at->second;
            if (added)
                t.start = t.cpu = started ? 0 : *cpu;
            if (*cpu != t.cpu) {
                if (!t.first)
                    t.first = now;
                t.last = now;
                t.cpu = *cpu;
            }
        }
        closedir(dir);
        started = true;
        const Track* busiest = nullptr;
        for (const auto& [tid, t] : tracks)
            if (busiest == nullptr || t.cpu - t.start > busiest->cpu - busiest->start)
                busiest = &t;
        const bool worked = busiest != nullptr && busiest->cpu - busiest->start > 100'000'000u;
        if ((worked && now - *busiest->last > kQuiet) || process.Ended()) {
            if (!worked)
                return {0, 0, "the program ended before it drew a figure"};
            return {std::chrono::duration<double>(*busiest->last - *busiest->first).count(),
                    double(busiest->cpu - busiest->start) / 1e9, ""};
        }
        if (now > deadline)
            return {0, 0, "no thread worked through a whole figure within 20 s"};
        std::this_thread::sleep_for(kSample);
    }
    return {0, 0, "the program ended before it drew a figure"};
}

void Report(benchmark::State& state, const Watched& watched)
{
    state.SetIterationTime(watched.wall);
    state.counters["cpu_ns_per_step"] = watched.cpu * 1e9 / double(kFigureSteps);
}

// Xvfb on a display number of its own, for the whole run, with one screen
// of `screen` (WxHxDEPTH).
class XServer {
public:
    explicit XServer(std::string screen) : screen_(std::move(screen)) {}
    // Asked to go, Xvfb removes its lock file and socket.
    ~XServer() { server_.Stop(5s); }
    // ":N", or an error.
    const std::string& Start(std::string* error)
    {
        if (!name_.empty() || !error_.empty()) {
            *error = error_;
            return name_;
        }
        curves::test::Launch launch = ChildLaunch(
            {"Xvfb", "-displayfd", "1", "-screen", "0", screen_, "-nolisten", "tcp"});
        launch.out = curves::test::Stream::kCapture;
        if (!server_.Start(launch, &error_)) {
        } else if (!server_.WaitForOutput("\n", 10s)) {
            error_ = "Xvfb did not say which display it opened";
        } else {
            const std::string& said = server_.Result().out;
            name_ = ":" + said.substr(0, said.find('\n'));
        }
        *error = error_;
        return name_;
    }
    // ":N", or empty with `state` skipped for the reason.
    std::string StartFor(benchmark::State& state)
    {
        std::string error;
        const std::string& name = Start(&error);
        if (!error.empty())
            state.SkipWithError(error.c_str());
        return error.empty() ? name : std::string();
    }

private:
    std::string screen_;
    curves::test::Process server_;
    std::string name_;
    std::string error_;
};

XServer& Server()
{
    static XServer server("1024x768x24");
    return server;
}

// The largest canvas a window may have is 16384 pixels a side; the kit
// places the window at (50, 50), and the whole of it is on this screen.
// Started only for the figures at large sizes, so that the other row
// needs no gigabyte of screen.
XServer& LargeServer()
{
    static XServer server("16500x16500x24");
    return server;
}

// The visible window of the program, found by its class, which is the
// program's name.
std::string FindWindow(const std::string& display, curves::test::Process& program, const std::string& name,
                       std::string* error)
{
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        curves::test::Launch search = ChildLaunch({"xdotool", "search", "--onlyvisible", "--class", "^" + name + "$"},
                                                  {{"DISPLAY", display}});
        search.out = curves::test::Stream::kCapture;
        search.limit = 5;
        const Exit found = curves::test::RunChild(search);
        // xdotool search ends with status 1 when no window matches.
        if (found.timed_out || found.signal != 0 || found.status < 0) {
            *error = Failure("xdotool search", found);
            return "";
        }
        std::string id = found.out.substr(0, found.out.find('\n'));
        if (!id.empty())
            return id;
        if (program.Ended()) {
            *error = "curve-dots ended before its window appeared";
            return "";
        }
        std::this_thread::sleep_for(20ms);
    }
    *error = "no window of " + name + " appeared";
    return "";
}

// One figure on the SDL display, started by a real click; with
// `recording`, Ctrl+Shift+S comes first (into the pictures folder of a home
// of the run's own) and the figure's recording, once its file is written,
// is `*bytes` long.
Watched SdlFigure(const std::string& display, bool recording, uintmax_t* bytes = nullptr)
{
    Watched watched;
    const std::filesystem::path pictures = std::filesystem::path(ScratchFile("sdl-home")) / "Pictures";
    curves::test::Env env{{"DISPLAY", display}};
    if (recording) {
        std::filesystem::remove_all(pictures.parent_path());
        std::filesystem::create_directories(pictures);
        env["HOME"] = pictures.parent_path().string();
        env["XDG_CONFIG_HOME"] = std::nullopt;
    }
    curves::test::Process program;
    if (!program.Start(ChildLaunch({curves::test::BinPath("curve-dots")}, env), &watched.error))
        return watched;
    const std::string window = FindWindow(display, program, "curve-dots", &watched.error);
    if (watched.error.empty() && recording)
        for (const std::vector<std::string>& keys :
             {std::vector<std::string>{"xdotool", "windowfocus", "--sync", window},
              std::vector<std::string>{"xdotool", "key", "--window", window, "ctrl+shift+s"}}) {
            curves::test::Launch key = ChildLaunch(keys, {{"DISPLAY", display}});
            key.limit = 20;
            if (watched.error = Failure(keys[1], curves::test::RunChild(key)); !watched.error.empty())
                break;
        }
    if (watched.error.empty()) {
        // The click comes from another process while this one watches.
        curves::test::Process click;
        if (click.Start(ChildLaunch({"xdotool", "mousemove", "--window", window, "30", "40", "click", "1"},
                                    {{"DISPLAY", display}}),
                        &watched.error)) {
            watched = WatchFigure(program);
            click.Wait(kPatience);
            if (const std::string error = Failure("xdotool mousemove", click.Result()); !error.empty())
                watched.error = error;
        }
    }
    // The recording ends with the figure; its file comes a little after.
    const auto deadline = Clock::now() + kPatience;
    while (recording && watched.error.empty()) {
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(pictures, failed))
            if (entry.path().extension() == ".webp" && bytes != nullptr)
                *bytes = entry.file_size();
        if (bytes != nullptr && *bytes > 0)
            break;
        if (Clock::now() > deadline)
            watched.error = "the recording of the figure was not written within 20 s";
        std::this_thread::sleep_for(10ms);
    }
    program.Kill();
    return watched;
}

void OnSdl(benchmark::State& state)
{
    const std::string display = Server().StartFor(state);
    if (display.empty())
        return;
    for (auto _ : state) {
        const Watched watched = SdlFigure(display, false);
        if (!watched.error.empty()) {
            state.SkipWithError(watched.error.c_str());
            break;
        }
        Report(state, watched);
    }
    CountSteps(state, double(kFigureSteps));
}

// The figure recorded with Ctrl+Shift+S against the same figure without,
// one after the other in each iteration, taking turns at going first.
void OnSdlRecording(benchmark::State& state)
{
    const std::string display = Server().StartFor(state);
    if (display.empty())
        return;
    static unsigned turn = 0;
    for (auto _ : state) {
        const double load = LoadAverage();
        uintmax_t bytes = 0;
        Watched plain, recorded;
        if ((turn++ & 1u) != 0) {
            plain = SdlFigure(display, false);
            if (plain.error.empty())
                recorded = SdlFigure(display, true, &bytes);
        } else {
            recorded = SdlFigure(display, true, &bytes);
            if (recorded.error.empty())
                plain = SdlFigure(display, false);
        }
        const std::string& error = !recorded.error.empty() ? recorded.error : plain.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        Report(state, recorded);
        state.counters["plain_ns_per_step"] = plain.wall * 1e9 / double(kFigureSteps);
        state.counters["plain_cpu_ns_per_step"] = plain.cpu * 1e9 / double(kFigureSteps);
        state.counters["ratio"] = recorded.wall / plain.wall;
        state.counters["cpu_ratio"] = recorded.cpu / plain.cpu;
        state.counters["file_bytes"] = double(bytes);
        state.counters["load"] = load;
    }
    CountSteps(state, double(kFigureSteps));
}

void OnHeadless(benchmark::State& state)
{
    const std::string script = WriteScratch("watched.script", "press 30 40\nwait idle 600\nclose\n");
    for (auto _ : state) {
        std::string error;
        curves::test::Process program;
        if (!program.Start(ChildLaunch({curves::test::BinPath("curve-dots")},
                                       {{"CURVES_DISPLAY", "headless"}, {"CURVES_SCRIPT", script}}),
                           &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        Watched watched = WatchFigure(program);
        program.Wait(std::chrono::seconds(600));
        if (watched.error.empty())
            watched.error = Failure("curve-dots", program.Result());
        if (!watched.error.empty()) {
            state.SkipWithError(watched.error.c_str());
            break;
        }
        Report(state, watched);
    }
    CountSteps(state, double(kFigureSteps));
}

// The time on the CPU of all of the process's threads so far.
uint64_t ProcessCpu(pid_t pid)
{
    uint64_t sum = 0;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (dir == nullptr)
        return sum;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            sum += CpuNanoseconds(pid, entry->d_name).value_or(0);
    closedir(dir);
    return sum;
}

// A process whose threads did not run for this long has settled.
constexpr auto kSettled = 200ms;

// Waits until the process's threads have worked `least` nanoseconds since
// they stood at `before` and then kept still for kSettled.
bool Settle(curves::test::Process& program, uint64_t before, uint64_t least, std::string* error)
{
    const auto deadline = Clock::now() + kPatience;
    uint64_t last = before;
    auto still_since = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(1ms);
        const auto now = Clock::now();
        const uint64_t cpu = ProcessCpu(program.Pid());
        if (cpu != last) {
            last = cpu;
            still_since = now;
        } else if (last - before >= least && now - still_since >= kSettled) {
            return true;
        }
        if (program.Ended()) {
            *error = "curve-dots ended while it settled";
            return false;
        }
        if (now > deadline) {
            *error = "curve-dots did not settle within 20 s";
            return false;
        }
    }
}

// A window of side x side pixels costs more than this to resize (a canvas
// of 4000 x 4000 is 64 MB to erase), so a settled window that worked less
// has not resized yet.
constexpr uint64_t kLeastResize = 2'000'000;

// One figure on the SDL display at `side` pixels a side: the window found,
// resized by the X server, left to settle at that size, then clicked.
Watched SdlAt(int side, const std::string& display)
{
    Watched watched;
    curves::test::Process program;
    if (!program.Start(ChildLaunch({curves::test::BinPath("curve-dots")}, {{"DISPLAY", display}}), &watched.error))
        return watched;
    const std::string window = FindWindow(display, program, "curve-dots", &watched.error);
    if (!watched.error.empty() || !Settle(program, ProcessCpu(program.Pid()), 0, &watched.error))
        return watched;
    const uint64_t before = ProcessCpu(program.Pid());
    const std::string size = std::to_string(side);
    curves::test::Launch resize = ChildLaunch({"xdotool", "windowsize", "--sync", window, size, size},
                                              {{"DISPLAY", display}});
    resize.limit = 20;
    if (watched.error = Failure("xdotool windowsize", curves::test::RunChild(resize)); !watched.error.empty())
        return watched;
    if (!Settle(program, before, kLeastResize, &watched.error))
        return watched;
    curves::test::Process click;
    if (!click.Start(ChildLaunch({"xdotool", "mousemove", "--window", window, "30", "40", "click", "1"},
                                 {{"DISPLAY", display}}),
                     &watched.error))
        return watched;
    watched = WatchFigure(program);
    click.Wait(kPatience);
    if (const std::string error = Failure("xdotool mousemove", click.Result()); !error.empty())
        watched.error = error;
    return watched;
}

// The same figure on the headless display, its window resized by the
// script to the same size; the watch begins once the resize is done, in
// the script's wait before the press.
Watched HeadlessAt(int side)
{
    const std::string edge = std::to_string(side - 1);
    const std::string script = WriteScratch("watched-" + std::to_string(side) + ".script",
                                            "resize " + edge + " " + edge +
                                                "\nwait idle 600\ninfo\nwait 100\npress 30 "
                                                "40\nwait idle 600\nclose\n");
    Watched watched;
    curves::test::Launch launch = ChildLaunch({curves::test::BinPath("curve-dots")},
                                              {{"CURVES_DISPLAY", "headless"}, {"CURVES_SCRIPT", script}});
    launch.out = curves::test::Stream::kCapture;
    curves::test::Process program;
    if (!program.Start(launch, &watched.error))
        return watched;
    if (!program.WaitForOutput(kInfoMark, 600s)) {
        program.Kill();
        watched.error = Failure("curve-dots", program.Result());
        if (watched.error.empty())
            watched.error = "curve-dots ended before its resize was done";
        return watched;
    }
    watched = WatchFigure(program);
    program.Wait(600s);
    if (watched.error.empty())
        watched.error = Failure("curve-dots", program.Result());
    return watched;
}

// The SDL figure at `side` against the headless one at the same size, one
// after the other in each iteration, taking turns at going first.
void Presented(benchmark::State& state, int side)
{
    const std::string display = LargeServer().StartFor(state);
    if (display.empty())
        return;
    static std::map<int, unsigned> turns;
    for (auto _ : state) {
        const double load = LoadAverage();
        Watched sdl, headless;
        if ((turns[side]++ & 1u) != 0) {
            headless = HeadlessAt(side);
            if (headless.error.empty())
                sdl = SdlAt(side, display);
        } else {
            sdl = SdlAt(side, display);
            if (sdl.error.empty())
                headless = HeadlessAt(side);
        }
        const std::string& error = !sdl.error.empty() ? sdl.error : headless.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        Report(state, sdl);
        state.counters["headless_ns_per_step"] = headless.wall * 1e9 / double(kFigureSteps);
        state.counters["headless_cpu_ns_per_step"] = headless.cpu * 1e9 / double(kFigureSteps);
        state.counters["ratio"] = sdl.wall / headless.wall;
        state.counters["cpu_ratio"] = sdl.cpu / headless.cpu;
        state.counters["load"] = load;
    }
    CountSteps(state, double(kFigureSteps));
}

const bool registered = [] {
    for (const int side : kPresentedSides)
        benchmark::RegisterBenchmark(PresentedName(side).c_str(), Presented, side)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK(OnSdl)->Name("watched/dots_sdl")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OnSdlRecording)
    ->Name("watched/dots_sdl_recording")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OnHeadless)->Name("watched/dots_headless")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace bench
