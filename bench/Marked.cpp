// Figures timed between marks: the headless display's script writes `info`
// at the moments to be timed, and the driver notes when each write arrives
// (RunMarked, Programs.h).  Start-up is the time from the spawn to the first
// idle; a figure is the time from the idle before its press to the idle
// after it, with neither start-up nor the exit in it.
//
// A figure and its reference run one after the other in every iteration,
// taking turns at going first, so that each pair meets the same load; the
// table takes the median of the pairs' ratios.  Like the other figures they
// run on the measuring CPU (Pinned).
#include "Bench.h"
#include "Programs.h"
#include "Steps.h"

#include <string>

namespace bench {

namespace {

// The size the large figure is drawn at: the window's content becomes
// (0, 0, kLargeSide, kLargeSide).
constexpr int kLargeSide = 16000;

std::string Script(const std::string& before_press)
{
    return "wait idle 600\ninfo\n" + before_press + "press 30 40\nwait idle 600\ninfo\nclose\n";
}

// The figure's seconds, from its last two marks.
double FigureSeconds(const Marked& run) { return run.marks.back() - run.marks[run.marks.size() - 2]; }

// Runs the figure and its reference, the reference first in every other
// call with the same `turn`; false, with the error set on `state`, when
// either failed.
template <class Figure, class Reference>
bool RunPair(benchmark::State& state, unsigned& turn, Figure figure, Reference reference, Marked* figured,
             Marked* referenced)
{
    if ((turn++ & 1u) != 0) {
        *referenced = reference();
        if (referenced->error.empty())
            *figured = figure();
    } else {
        *figured = figure();
        if (figured->error.empty())
            *referenced = reference();
    }
    for (const Marked* run : {figured, referenced})
        if (!run->error.empty()) {
            state.SkipWithError(run->error.c_str());
            return false;
        }
    return true;
}

// The counters every pair reports: the figure's time is the iteration's,
// the reference's ns/step, the ratio of the two and the load the pair met.
void ReportPair(benchmark::State& state, double figure, double reference, double load)
{
    state.SetIterationTime(figure);
    state.counters["reference_ns_per_step"] = reference * 1e9 / double(kFigureSteps);
    state.counters["ratio"] = figure / reference;
    state.counters["load"] = load;
}

// From the spawn of curve-dots to the moment its script sees the window
// idle for the first time.  The exit that follows is not timed.
void FirstIdle(benchmark::State& state)
{
    const Pinned pinned;
    const std::string script = WriteScratch("first-idle.script", "wait idle 600\ninfo\nclose\n");
    for (auto _ : state) {
        const Marked run = RunProgramMarked("curve-dots", script, 1);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.marks.front());
    }
    CountSteps(state, 1);
}

// A figure on a canvas of kLargeSide + 1 pixels a side against the same
// figure on the window's first 151; the large run also times its resize.
void Resized(benchmark::State& state)
{
    const Pinned pinned;
    const std::string side = std::to_string(kLargeSide);
    const std::string large = WriteScratch("resized.script",
                                           Script("resize " + side + " " + side + "\nwait idle 600\ninfo\n"));
    const std::string small = WriteScratch("unresized.script", Script(""));
    for (auto _ : state) {
        const double load = LoadAverage();
        static unsigned turn = 0;
        Marked big, little;
        if (!RunPair(
                state, turn, [&] { return RunProgramMarked("curve-dots", large, 3); },
                [&] { return RunProgramMarked("curve-dots", small, 2); }, &big, &little))
            break;
        ReportPair(state, FigureSeconds(big), FigureSeconds(little), load);
        state.counters["resize_seconds"] = big.marks[1] - big.marks[0];
    }
    CountSteps(state, double(kFigureSteps));
}

// The real program's figure against curves-dots-loop's, both timed between
// their marks.
void AgainstLoop(benchmark::State& state)
{
    const Pinned pinned;
    const std::string script = WriteScratch("against-loop.script", Script(""));
    curves::test::Launch loop = ChildLaunch({CURVES_DOTS_LOOP, "30", "40", "150", "150"});
    for (auto _ : state) {
        const double load = LoadAverage();
        static unsigned turn = 0;
        Marked program, plain;
        if (!RunPair(
                state, turn, [&] { return RunProgramMarked("curve-dots", script, 2); },
                [&] { return RunMarked(loop, "curves-dots-loop", "loop ", 2); }, &program, &plain))
            break;
        ReportPair(state, FigureSeconds(program), FigureSeconds(plain), load);
    }
    CountSteps(state, double(kFigureSteps));
}

}  // namespace

BENCHMARK(FirstIdle)->Name("startup/first_idle")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Resized)->Name("resized/dots")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AgainstLoop)->Name("loop/dots")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace bench
