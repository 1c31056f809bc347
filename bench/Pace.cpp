// The pace as a person asks for it: curve-dots on the headless display at R
// messages a second, the dots it drew between two digests of one run
// against R times the time between them, and what a paced second costs the
// process on the CPU, less what the same run costs without the press.
#include "Bench.h"
#include "Digest.h"
#include "Programs.h"
#include "Steps.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace bench {

namespace {

// Waits before the first digest and between the two, in seconds; the
// second is shorter at rates that would finish the figure first.
constexpr double kSettle = 0.2;
constexpr double kCounted = 2.0;

std::string Script(double rate, bool press, double counted)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "rate %.17g\nrecord\n%swait %.0f\ndigest %s\nwait %.0f\ndigest %s\nrate 0\nclose\n", rate,
                  press ? "press 30 45\n" : "", kSettle * 1000, ScratchFile("first.digest").c_str(), counted * 1000,
                  ScratchFile("second.digest").c_str());
    return text;
}

// The dots of the press's segment in a digest file, or -1.
double DotsIn(const std::string& path)
{
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto digests = curves::test::ParseDigests(text, &error);
    if (!digests || digests->size() != 1 || digests->front().size() != 2)
        return -1;
    return double(digests->front()[1].calls.ops);
}

void Paced(benchmark::State& state, double rate)
{
    // Room for the whole count before the figure's last dot.
    const double counted = std::min(kCounted, 0.9 * double(kFigureSteps) / rate - kSettle);
    const std::string paced = WriteScratch("paced.script", Script(rate, true, counted));
    const std::string idle = WriteScratch("paced-idle.script", Script(rate, false, counted));
    double delivered = 0, cpu = 0;
    for (auto _ : state) {
        const Exit run = RunProgram("curve-dots", paced);
        const double first = DotsIn(ScratchFile("first.digest"));
        const double second = DotsIn(ScratchFile("second.digest"));
        const Exit still = RunProgram("curve-dots", idle);
        for (const Exit* exit : {&run, &still})
            if (const std::string error = Failure("curve-dots", *exit); !error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
        if (first < 0 || second < 0) {
            state.SkipWithError("the paced run wrote no digest of its press");
            return;
        }
        delivered = second - first;
        cpu = std::max(0.0, run.cpu_seconds - still.cpu_seconds);
        state.SetIterationTime(run.seconds);
    }
    state.counters["delivered_per_asked"] = delivered / (rate * counted);
    state.counters["cpu_per_second"] = cpu / (kSettle + counted);
    CountSteps(state, 1);
}

// One benchmark a rate, pace/dots_R, so that each has a result of its own.
const bool registered = [] {
    for (const double rate : kPaceRates)
        benchmark::RegisterBenchmark(PaceName(rate).c_str(), Paced, rate)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

}  // namespace bench
