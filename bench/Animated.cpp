// A whole curve-dots figure with an animation of 250 frames (`animate FILE
// 42500` before the press: frame 0 at the line, one after each 42,500 of the
// figure's 10,552,839 messages, 248 of them, and the last at its idle)
// against the same figure without one, in pairs that take turns at going
// first.  Neither run is pinned: the encoder has a thread of its own.
//
// The script marks the idle before the press and the idle after the
// figure with `info`; at each mark the driver reads every thread's time on
// the CPU from /proc/PID/task/TID/schedstat.  The window's thread is the
// busiest between the two that is not the encoder's ("curves-encoder").  A
// third mark, after `animate end` has put the file in place, is where the
// run's peak resident memory (VmHWM) is read.
#include "Bench.h"
#include "Headless.h"
#include "Programs.h"
#include "Steps.h"

#include <dirent.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kEvery = 42'500;
constexpr int kFrames = 250;
static_assert(2 + (kFigureSteps + 1) / kEvery == kFrames, "the figure's messages and the last one, idle");

// Each thread's name and time on the CPU, by its id.
std::map<std::string, std::pair<std::string, uint64_t>> Threads(pid_t pid)
{
    std::map<std::string, std::pair<std::string, uint64_t>> threads;
    const std::string task = "/proc/" + std::to_string(pid) + "/task/";
    DIR* dir = opendir(task.c_str());
    if (dir == nullptr)
        return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string name;
        uint64_t ns = 0;
        std::ifstream comm(task + entry->d_name + "/comm");
        std::ifstream schedstat(task + entry->d_name + "/schedstat");
        if (std::getline(comm, name) && schedstat >> ns)
            threads[entry->d_name] = {name, ns};
    }
    closedir(dir);
    return threads;
}

long PeakKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct Run {
    double wall = 0;        // seconds from idle to idle
    double window_cpu = 0;  // seconds
    long peak_kb = 0;
    uintmax_t file_bytes = 0;
    std::string error;
};

Run Figure(bool animated)
{
    Run run;
    const std::string file = ScratchFile("figure.webp");
    std::filesystem::remove(file);
    const std::string animation = animated ? "animate " + file + " " + std::to_string(kEvery) + "\n" : "";
    const std::string script = WriteScratch(animated ? "animated.script" : "plain.script",
                                            "wait idle 600\ninfo\n" + animation + "press 30 40\nwait idle 600\ninfo\n" +
                                                (animated ? "animate end\n" : "") + "info\nwait 2000\nclose\n");
    curves::test::Launch launch = ChildLaunch({curves::test::BinPath("curve-dots")},
                                              {{"CURVES_DISPLAY", "headless"}, {"CURVES_SCRIPT", script}});
    launch.out = curves::test::Stream::kCapture;
    curves::test::Process program;
    if (!program.Start(launch, &run.error))
        return run;
    Clock::time_point marks[2];
    std::map<std::string, std::pair<std::string, uint64_t>> threads[2];
    for (int mark = 0; mark < 3; ++mark) {
        if (!program.WaitForOutput(kInfoMark, std::chrono::seconds(600))) {
            program.Kill();
            run.error = Failure("curve-dots", program.Result());
            if (run.error.empty())
                run.error = "curve-dots ended before its marks";
            return run;
        }
        if (mark < 2) {
            marks[mark] = Clock::now();
            threads[mark] = Threads(program.Pid());
        } else {
            run.peak_kb = PeakKb(program.Pid());
        }
        // The next mark is looked for after this one, which may have come
        // in the same read as it.
        std::string& out = program.Result().out;
        out.erase(0, out.find(kInfoMark) + kInfoMark.size());
    }
    program.Wait(std::chrono::seconds(600));
    if (run.error = Failure("curve-dots", program.Result()); !run.error.empty())
        return run;
    run.wall = std::chrono::duration<double>(marks[1] - marks[0]).count();
    uint64_t busiest = 0;
    for (const auto& [tid, after] : threads[1]) {
        const auto before = threads[0].find(tid);
        const uint64_t worked = after.second - (before == threads[0].end() ? 0 : before->second.second);
        if (after.first != "curves-encoder" && worked > busiest)
            busiest = worked;
    }
    run.window_cpu = double(busiest) / 1e9;
    if (run.window_cpu <= 0)
        run.error = "no thread of curve-dots worked on the figure";
    if (animated) {
        std::error_code failed;
        run.file_bytes = std::filesystem::file_size(file, failed);
        if (failed)
            run.error = "the animation was not written: " + failed.message();
    }
    return run;
}

void AnimatedFigure(benchmark::State& state)
{
    static unsigned turn = 0;
    for (auto _ : state) {
        const double load = LoadAverage();
        Run plain, animated;
        if ((turn++ & 1u) != 0) {
            plain = Figure(false);
            if (plain.error.empty())
                animated = Figure(true);
        } else {
            animated = Figure(true);
            if (animated.error.empty())
                plain = Figure(false);
        }
        const std::string& error = !animated.error.empty() ? animated.error : plain.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(animated.window_cpu);
        state.counters["plain_cpu_ns_per_step"] = plain.window_cpu * 1e9 / double(kFigureSteps);
        state.counters["cpu_ratio"] = animated.window_cpu / plain.window_cpu;
        state.counters["wall_ratio"] = animated.wall / plain.wall;
        state.counters["wall_ns_per_step"] = animated.wall * 1e9 / double(kFigureSteps);
        state.counters["plain_wall_ns_per_step"] = plain.wall * 1e9 / double(kFigureSteps);
        state.counters["peak_kb"] = double(animated.peak_kb);
        state.counters["plain_peak_kb"] = double(plain.peak_kb);
        state.counters["file_bytes"] = double(animated.file_bytes);
        state.counters["load"] = load;
    }
    CountSteps(state, double(kFigureSteps));
}

}  // namespace

BENCHMARK(AnimatedFigure)->Name("animated/dots")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace bench
