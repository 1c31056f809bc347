// Whole figures of the real programs on the headless display, from spawn to
// exit, with recording off.  The table takes off the time of a run without
// a press, which is start-up and the quit path.
#include "Bench.h"
#include "Programs.h"
#include "Steps.h"

#include <string>

namespace bench {

namespace {

// Presses per run of curve-sweep, each waited for.
constexpr int kSweepPresses = 100;

void TimeRuns(benchmark::State& state, const std::string& program, const std::string& name, const std::string& script,
              double steps)
{
    // The child inherits the CPU.
    const Pinned pinned;
    const std::string path = WriteScratch(name + ".script", script);
    for (auto _ : state) {
        const Exit run = RunProgram(program, path);
        if (const std::string error = Failure(program, run); !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
    }
    CountSteps(state, steps);
}

std::string SweepScript()
{
    std::string script;
    for (int n = 0; n < kSweepPresses; ++n)
        script += "press 37 80\nwait idle 600\n";
    return script + "close\n";
}

void Startup(benchmark::State& state) { TimeRuns(state, "curve-dots", "startup", "close\n", 1); }
void Sweep(benchmark::State& state)
{
    TimeRuns(state, "curve-sweep", "sweep", SweepScript(), double(kSweepPresses) * double(kSweepSteps));
}
void Dots(benchmark::State& state)
{
    TimeRuns(state, "curve-dots", "dots", "press 30 40\nwait idle 600\nclose\n", double(kFigureSteps));
}
void Lines(benchmark::State& state)
{
    TimeRuns(state, "curve-lines", "lines", "press 30 40\nrelease 75 75\nwait idle 600\nclose\n", double(kFigureSteps));
}

}  // namespace

BENCHMARK(Startup)->Name("figure/startup")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep)->Name("figure/sweep")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Dots)->Name("figure/dots")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Lines)->Name("figure/lines")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace bench
